// Staying connected, through the real windows against the real server with its bots, with
// "Reconnect automatically" on:
// - the server killed mid-round and started again on the same ports: the game window stays, counts
//   down to the next try where the room's title is, and comes back into the same room with its chat
//   log and the caption that was being typed; a line typed meanwhile is not sent;
// - the server kicks the player: no try follows, and the wizard says why;
// - with the setting off, a member who did not let the client remember her password loses the
//   connection and gets back into her room with one click on the wizard's Reconnect;
// - oru-bot --reconnect comes back into its room after the server is killed and started again.

#include "tests/e2e/Driver.h"
#include "tests/e2e/ServerProcess.h"
#include "tests/tools/BotProcess.h"

#include "engine/OruClient.h"
#include "engine/OruClientRoom.h"
#include "profile/IniFile.h"
#include "protocol/Codes.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/Startup.h"
#include "ui/main/FormMain.h"
#include "ui/main/ReconnectBanner.h"
#include "ui/main/SkinButton.h"
#include "ui/views/GameView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>

namespace oru::test {
namespace {

const QString RoomName = QStringLiteral("Caption Corner");
const QString Guest = QStringLiteral("Ann");
const QString Draft = QStringLiteral("When the lights went out");
const QString LongerDraft = QStringLiteral("When the lights went out, the cabin sang");

TServerSetup ShortRounds()
{
    TServerSetup setup;
    setup.RoomName = RoomName.toStdString();
    setup.PrepareMs = 1000;
    setup.PictureMs = 12000;
    setup.VotingMs = 1500;
    setup.CaptionsMs = 500;
    setup.EndingMs = 500;
    return setup;
}

void Drill(const TServerSetup& setup, const std::function<void(TServerProcess&)>& script)
{
    TServerProcess server(setup);
    TClientHome home(server.Url("/hostsa.txt"));
    home.WriteOruIni("[GUI]\r\nreconnect_automatically=1\r\n");
    const int status = RunClientWith([&] { script(server); });
    EXPECT_EQ(status, 0) << server.LogText();
    // The setting stays as the user chose it.
    EXPECT_TRUE(TIniFile(home.StoreFolder() + "oru.ini").ReadBool("GUI", "reconnect_automatically", false))
        << home.OruIni();
}

TEST(Reconnect, ServerKilledAndStartedAgainBringsThePlayerBackIntoTheRoomWithChatAndCaption)
{
    Drill(ShortRounds(), [&](TServerProcess& server) {
        ASSERT_NO_FATAL_FAILURE(EnterAsGuest(Guest));
        ASSERT_NO_FATAL_FAILURE(JoinBotRoom(RoomName, 2));
        ASSERT_TRUE(OruClient->AutoReconnect());
        TFormMain* window = FormMain;
        TGameView& game = *window->GameView;
        ASSERT_NO_FATAL_FAILURE(Say(QStringLiteral("hello before the fall")));
        ASSERT_TRUE(WaitFor([] { return ChatText().contains(QStringLiteral("hello before the fall")); }));
        ASSERT_TRUE(WaitFor([] { return CaptionPageOpen(4000); }, 20000)) << "no caption page";
        ASSERT_TRUE(TypeInto(game.eCaption, Draft));

        server.Kill();
        ASSERT_TRUE(WaitFor([&] {
            return window->lLocationInfo->text().startsWith(QStringLiteral("Reconnecting"));
        })) << window->lLocationInfo->text().toStdString();
        EXPECT_TRUE(window->lLocationInfo->text().contains(QStringLiteral("of 10)...")))
            << window->lLocationInfo->text().toStdString();
        Shot("reconnecting");
        EXPECT_EQ(FormMain, window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->ReconnectBanner->btCancelReconnect->isVisible());
        EXPECT_TRUE(ChatText().contains(QStringLiteral("hello before the fall")));
        EXPECT_EQ(game.eCaption->toPlainText(), Draft);
        // The player goes on writing while the client is away.
        ASSERT_TRUE(TypeInto(game.eCaption, LongerDraft));
        ASSERT_NO_FATAL_FAILURE(Say(QStringLiteral("said in the dark")));
        EXPECT_TRUE(ChatText().contains(
            QStringLiteral("Not sent, the connection is being restored: said in the dark")));

        server.Restart();
        ASSERT_TRUE(WaitFor([] { return ChatText().contains(QStringLiteral("*** Reconnected")); }, 40000))
            << window->lLocationInfo->text().toStdString() << "\n"
            << ChatText().toStdString();
        EXPECT_EQ(FormMain, window);
        EXPECT_EQ(window->lLocationInfo->text(), QStringLiteral("Room: %1").arg(RoomName));
        ASSERT_NE(OruClient->CurrentRoom(), nullptr);
        EXPECT_EQ(QString::fromStdString(OruClient->CurrentRoom()->Name()), RoomName);
        EXPECT_EQ(OruClient->UserName(), Guest.toStdString());
        EXPECT_TRUE(ChatText().contains(QStringLiteral("hello before the fall")));
        EXPECT_FALSE(window->ReconnectBanner->btCancelReconnect->isVisible());
        // The caption comes back into the editor of the room's picture phase.
        ASSERT_TRUE(
            WaitFor([&] { return CaptionPageOpen(0) && game.eCaption->toPlainText() == LongerDraft; }, 30000))
            << game.eCaption->toPlainText().toStdString();
        Shot("reconnected");
        // The line typed in the dark never reached the room.
        EXPECT_EQ(server.LogText().find("said in the dark"), std::string::npos);
        ASSERT_TRUE(Click(window->btQuit));
    });
}

TEST(Reconnect, AKickedPlayerIsNotReconnectedAndTheWizardSaysWhy)
{
    TServerSetup setup = ShortRounds();
    setup.Admins = { { "root", "rootpass" } };
    Drill(setup, [&](TServerProcess& server) {
        ASSERT_NO_FATAL_FAILURE(EnterAsGuest(Guest));
        ASSERT_NO_FATAL_FAILURE(JoinBotRoom(RoomName, 2));
        const std::string log = (server.Folder() / "admin.log").string();
        EXPECT_EQ(RunProgram({ ORU_BOT_PROGRAM, "--server", "127.0.0.1:" + std::to_string(server.GamePort()),
                                 "--user", "root", "--password", "rootpass" },
                      "/kick " + Guest.toStdString() + "\n", log),
            0);
        ASSERT_TRUE(WaitFor([] {
            return !FormMain && FormLogon->isVisible()
                && FormLogon->lStep1->text() == QStringLiteral("Disconnected");
        })) << FormLogon->lStep1->text().toStdString();
        // Not a single try was planned.
        EXPECT_EQ(OruClient->ReconnectTry(), 0);
        EXPECT_FALSE(OruClient->Reconnecting());
        EXPECT_TRUE(FormLogon->lStep1Descr->text().contains(QStringLiteral("kicked")))
            << FormLogon->lStep1Descr->text().toStdString();
        Shot("wizard-after-kick");
        ASSERT_TRUE(Click(FormLogon->btExit1));
    });
}

TEST(Reconnect, WithTheSettingOffTheWizardsReconnectBringsAMemberBackIntoHerRoomInOneClick)
{
    TServerSetup setup = ShortRounds();
    setup.Members = { { "Cora", "coraSecret1" } };
    TServerProcess server(setup);
    TClientHome home(server.Url("/hostsa.txt"));
    const int status = RunClientWith([&] {
        ASSERT_TRUE(WaitFor(WizardOnStep1)) << FormLogon->lStep0Info->text().toStdString();
        ASSERT_FALSE(FormLogon->btReconnect->isVisible()) << "nothing to reconnect before a session";
        ASSERT_FALSE(FormLogon->cbRememberPassword->isChecked());
        ASSERT_TRUE(TypeInto(FormLogon->cbUserName, QStringLiteral("Cora")));
        ASSERT_TRUE(TypeInto(FormLogon->ePassword, QStringLiteral("coraSecret1")));
        ASSERT_TRUE(Press(FormLogon->ePassword, Qt::Key_Return));
        ASSERT_NO_FATAL_FAILURE(IntoGameWindow());
        ASSERT_NO_FATAL_FAILURE(JoinBotRoom(RoomName, 2));
        EXPECT_FALSE(OruClient->AutoReconnect());

        // Off, the loss goes back to the wizard at once, as it always has.
        server.Kill();
        ASSERT_TRUE(WaitFor([] {
            return !FormMain && FormLogon->isVisible()
                && FormLogon->lStep1->text() == QStringLiteral("Disconnected");
        })) << FormLogon->lStep1->text().toStdString();
        EXPECT_EQ(OruClient->ReconnectTry(), 0);
        // The address list is served by the server that is gone: no host, nothing to reconnect to.
        ASSERT_TRUE(
            WaitFor([] { return !FormLogon->ServerFound() && FormLogon->btDetermineHost->isEnabled(); }));
        EXPECT_FALSE(FormLogon->btReconnect->isVisible());

        server.Restart();
        ASSERT_TRUE(Click(FormLogon->btDetermineHost));
        ASSERT_TRUE(WaitFor([] { return WizardOnStep1() && FormLogon->btReconnect->isVisible(); }))
            << FormLogon->lStep0Info->text().toStdString();
        // The password was not kept in the form, yet the one click logs on with it.
        EXPECT_TRUE(FormLogon->ePassword->text().isEmpty());
        Shot("wizard-reconnect");
        ASSERT_TRUE(Click(FormLogon->btReconnect));
        ASSERT_TRUE(WaitFor([] {
            const TOruClientRoom* room = OruClient->CurrentRoom();
            return FormMain && FormMain->isVisible() && room
                && QString::fromStdString(room->Name()) == RoomName
                && ChatText().contains(QStringLiteral("*** Reconnected"));
        })) << FormLogon->lStep2ErrorInfo->text().toStdString();
        EXPECT_EQ(FormMain->lLocationInfo->text(), QStringLiteral("Room: %1").arg(RoomName));
        EXPECT_EQ(OruClient->UserName(), "Cora");
        EXPECT_EQ(OruClient->AccountKind(), akMember);
        Shot("back-in-the-room");
        ASSERT_TRUE(Click(FormMain->btQuit));
    });
    EXPECT_EQ(status, 0) << server.LogText();
    // Two logons of Cora, the second by the button.
    const std::string log = server.LogText();
    size_t logons = 0;
    for (size_t at = log.find("logon \"Cora\" (member)"); at != std::string::npos;
         at = log.find("logon \"Cora\" (member)", at + 1))
        ++logons;
    EXPECT_EQ(logons, 2u) << log;
    // The password reached no file of the client.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.StoreFolder()))
        if (entry.is_regular_file()) {
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            EXPECT_EQ(bytes.find("coraSecret1"), std::string::npos) << entry.path();
        }
}

TEST(Reconnect, TheBotWithReconnectComesBackIntoItsRoomAfterTheServerIsKilledAndStartedAgain)
{
    TServerProcess server(ShortRounds());
    TBotProcess bot({ "--server", "127.0.0.1:" + std::to_string(server.GamePort()), "--guest", "Rover",
        "--room", RoomName.toStdString(), "--reconnect", "--script" });
    ASSERT_NE(bot.ReadUntil("\"RoomJoined\""), "") << server.LogText();
    server.Kill();
    const std::string first = bot.ReadUntil("\"Reconnecting\"");
    EXPECT_NE(first.find("\"try\":1"), std::string::npos) << first;
    EXPECT_NE(first.find("\"delayMs\":1000"), std::string::npos) << first;
    server.Restart();
    ASSERT_NE(bot.ReadUntil("\"Reconnected\""), "") << server.LogText();
    // Back in the room under its own name, and never reported as ended.
    bool lost = false;
    bool joinedAgain = false;
    for (const std::string& line : bot.Lines) {
        EXPECT_EQ(line.find("\"Disconnected\""), std::string::npos) << line;
        lost = lost || line.find("\"Reconnecting\"") != std::string::npos;
        joinedAgain = joinedAgain || (lost && line.find("\"RoomJoined\"") != std::string::npos);
    }
    EXPECT_TRUE(joinedAgain);
    const std::string log = server.LogText();
    EXPECT_NE(log.find("logon \"Rover\" (guest)", log.rfind("--- restart ---")), std::string::npos) << log;
    bot.Write("!quit");
    EXPECT_EQ(bot.Wait(), 0);
}

} // namespace
} // namespace oru::test
