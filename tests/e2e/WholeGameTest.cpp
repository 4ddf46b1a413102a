// A new user's whole evening, through the real windows against the real server with its bots: find the
// server, look around as a guest, play a round, chat, change the look, come back as a member with a
// new photo, and quit; then what the client left in oru.ini.

#include "tests/e2e/Driver.h"
#include "tests/e2e/ServerProcess.h"

#include "engine/OruClient.h"
#include "engine/OruClientRoom.h"
#include "profile/UserProfile.h"
#include "tests/platform/TempHome.h"
#include "ui/dialogs/FormEnterPassword.h"
#include "ui/dialogs/FormSettings.h"
#include "ui/dialogs/FormUserInfo.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/Startup.h"
#include "ui/main/FormMain.h"
#include "ui/main/SkinButton.h"
#include "ui/views/CaptionsGrid.h"
#include "ui/views/ChatView.h"
#include "ui/views/GameView.h"
#include "ui/views/LobbyView.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>

namespace oru::test {
namespace {

QImage Photo()
{
    QImage photo(320, 240, QImage::Format_RGB32);
    photo.fill(QColor(40, 90, 160));
    QPainter painter(&photo);
    painter.setBrush(QColor(250, 200, 40));
    painter.drawEllipse(QPoint(160, 120), 80, 80);
    return photo;
}

class WholeGame : public ::testing::Test {
protected:
    static TServerSetup ServerSetup()
    {
        TServerSetup setup;
        setup.Members = { { "Cora", "coraSecret1" } };
        return setup;
    }

    TServerProcess FServer { ServerSetup() };
    TClientHome FHome { FServer.Url("/hostsa.txt") };
};

TEST_F(WholeGame, AGuestPlaysARoundChatsAndChangesTheSkinThenAMemberUpdatesTheProfileAndQuits)
{
    ::setenv("ORU_PHOTO_UPLOAD_URL", FServer.Url("/oru/uploadphoto.php").c_str(), 1);
    // The user's own lines in oru.ini, which the client must keep.
    FHome.WriteOruIni("; my notes about this client\r\n[MY_SECTION]\r\nfavourite=caption corner\r\n");
    const std::string photoFile = NewFolder() + "me.png";
    ASSERT_TRUE(Photo().save(QString::fromStdString(photoFile)));

    const int status = RunClientWith([&] {
        // Discovery: the wizard fetches the address list and offers the login page.
        ASSERT_TRUE(WaitFor(WizardOnStep1)) << FormLogon->lStep0Info->text().toStdString();
        Shot("wizard-login");

        // A guest logon.
        ASSERT_TRUE(TypeInto(FormLogon->cbUserName, QStringLiteral("Ann")));
        ASSERT_TRUE(Click(FormLogon->btTrial));
        IntoGameWindow();
        TFormMain& window = *FormMain;
        EXPECT_EQ(OruClient->UserName(), "Ann");
        EXPECT_EQ(OruClient->AccountKind(), akGuest);

        // The lobby lists the room; Refresh until both bots have sat down in it.
        ASSERT_NO_FATAL_FAILURE(WaitForRoomWithBots(QStringLiteral("Caption Corner"), 2));
        Shot("lobby");
        QStringList bots;
        ASSERT_NO_FATAL_FAILURE(JoinBotRoom(QStringLiteral("Caption Corner"), 2, &bots));
        ASSERT_EQ(bots.size(), 2);
        QTableWidget* users = window.ChatView->lvUsers;

        // The next picture phase: the caption is typed and sent with Enter.
        TGameView& game = *window.GameView;
        ASSERT_TRUE(WaitFor([&] { return game.pcCaptions->currentWidget() == game.tsEnterCaption; }, 40000));
        ASSERT_TRUE(WaitFor([&] { return !game.lPictureInfo->isVisible(); })) << "the picture did not arrive";
        const QString caption = QStringLiteral("When the window writes its own caption");
        ASSERT_TRUE(TypeInto(game.eCaption, caption));
        Shot("caption-typed");
        ASSERT_TRUE(Press(game.eCaption, Qt::Key_Return));
        ASSERT_TRUE(WaitFor(
            [&] { return game.lCaptionResult->text() == QStringLiteral("Your caption was accepted"); }));

        // The vote: a click on a caption that is not ours; the server's answer confirms it.
        TCaptionsGrid& grid = game.CaptionsGrid();
        QTableWidget* captions = grid.sgCaptions;
        ASSERT_TRUE(WaitFor([&] {
            return game.pcCaptions->currentWidget() == &grid && captions->isEnabled()
                && captions->rowCount() >= 2 && OruClient->CurrentRoom()->Phase() == gpVoting;
        })) << "no voting page with the bots' captions";
        const int other = RowNotOf(captions, grid.CaptionCol(), caption);
        ASSERT_GE(other, 0);
        Shot("voting");
        ASSERT_TRUE(Click(captions->viewport(), CellCentre(captions, other, grid.CaptionCol())));
        ASSERT_TRUE(WaitFor([&] { return grid.VoteConfirmed() && grid.VotedRow() == other; }));

        // The round's winner ("Round ending..." until the winner's frame arrives).
        ASSERT_TRUE(WaitFor([&] {
            return game.pcCaptions->currentWidget() == game.tsWinner && game.lWonCaption->isVisible();
        }));
        EXPECT_TRUE(game.lWonUser->text().contains(QStringLiteral("win")))
            << game.lWonUser->text().toStdString();
        // The game's winner has the token in the users list.
        EXPECT_TRUE(WaitFor([&] {
            for (int i = 0; i < users->rowCount(); ++i)
                if (users->item(i, TChatView::ucTokens)->text() == QStringLiteral("1"))
                    return true;
            return false;
        })) << "no token in the users list";
        Shot("winner");

        // A private line to one bot, then the other one ignored.
        Say(QStringLiteral("/msg %1 psst, nice caption").arg(bots[0]));
        ASSERT_TRUE(WaitFor([] { return ChatText().contains(QStringLiteral("psst, nice caption")); }));
        Say(QStringLiteral("/ignore %1").arg(bots[1]));
        ASSERT_TRUE(WaitFor([&] {
            return ChatText().contains(QStringLiteral("User %1 is ignored.").arg(bots[1].toLower()));
        })) << ChatText().toStdString();
        EXPECT_TRUE(OruClient->IsIgnored(bots[1].toStdString()));
        Shot("chat");

        // Settings: the Midnight skin chosen on the interface page with the keyboard, then OK.
        EXPECT_TRUE(WhileModal<TFormSettings>([&] { Click(window.btSettings); },
            [](TFormSettings& dialog) {
                QTabBar* tabs = dialog.pcMain->tabBar();
                Click(tabs, tabs->tabRect(dialog.pcMain->indexOf(dialog.tsInterface)).center());
                EXPECT_EQ(dialog.pcMain->currentWidget(), dialog.tsInterface);
                for (int i = 0; i < dialog.cbSkin->count() && dialog.cbSkin->currentText() != "Midnight"; ++i)
                    Press(dialog.cbSkin, Qt::Key_Down);
                EXPECT_EQ(dialog.cbSkin->currentText(), QStringLiteral("Midnight"));
                Shot("settings-skin");
                Click(dialog.btOK);
            }));
        ASSERT_TRUE(WaitFor([] { return FormSettings == nullptr; }));
        EXPECT_EQ(UserProfile->Skin, "Midnight");
        Shot("midnight-skin");

        // Back leaves the room, Back again leaves for the wizard.
        ASSERT_TRUE(Click(window.btBack));
        ASSERT_TRUE(WaitFor([&] {
            return window.LobbyShowing() && window.lLocationInfo->text() == QStringLiteral("Lobby");
        }));
        ASSERT_TRUE(Click(window.btBack));
        ASSERT_TRUE(WaitFor([] { return FormMain == nullptr && WizardOnStep1(); }));
        EXPECT_FALSE(OruClient->LoggedOn());

        // A member logon: name, password and Enter.
        ASSERT_TRUE(TypeInto(FormLogon->cbUserName, QStringLiteral("Cora")));
        ASSERT_TRUE(TypeInto(FormLogon->ePassword, QStringLiteral("coraSecret1")));
        ASSERT_TRUE(Press(FormLogon->ePassword, Qt::Key_Return));
        IntoGameWindow();
        EXPECT_EQ(OruClient->UserName(), "Cora");
        EXPECT_EQ(OruClient->AccountKind(), akMember);

        // My info: a new photo chosen in the file dialog, submitted with the password.
        TFormMain& memberWindow = *FormMain;
        EXPECT_FALSE(memberWindow.imUserPicture->isVisible());
        EXPECT_TRUE(WhileModal<TFormUserInfo>([&] { Click(memberWindow.btMyInfo); },
            [&](TFormUserInfo& dialog) {
                EXPECT_EQ(dialog.eUserName->text(), QStringLiteral("Cora"));
                TypeInto(dialog.eFullName, QStringLiteral("Cora Caption"));
                EXPECT_TRUE(WhileModal<QFileDialog>([&] { Click(dialog.btChangePhoto); },
                    [&](QFileDialog& files) {
                        auto* name = files.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                        ASSERT_NE(name, nullptr);
                        const QString path = QString::fromStdString(photoFile);
                        TypeInto(name, path);
                        // The name box completes from the folder the dialog reads meanwhile: a
                        // completion list that opens takes the Return, so the user closes the list,
                        // puts the name back if a completion replaced it and presses Return again.
                        EXPECT_TRUE(WaitFor([&] {
                            QWidget* list = name->completer() ? name->completer()->popup() : nullptr;
                            if (list && list->isVisible())
                                Press(list, Qt::Key_Escape);
                            else if (name->text() != path)
                                TypeInto(name, path);
                            else
                                Press(name, Qt::Key_Return);
                            Pause(100);
                            return !files.isVisible();
                        }));
                    }));
                Shot("profile-with-photo");
                EXPECT_TRUE(WhileModal<TFormEnterPassword>([&] { Click(dialog.btOK); },
                    [](TFormEnterPassword& prompt) {
                        TypeInto(prompt.ePassword, QStringLiteral("coraSecret1"));
                        Click(prompt.btOK);
                    }));
            }));
        ASSERT_TRUE(WaitFor([] { return FormUserInfo == nullptr; }));
        ASSERT_TRUE(
            WaitFor([] { return ChatText().contains(QStringLiteral("Profile was updated successfully")); }));
        Shot("profile-saved");

        // Back to the wizard and in again: the title shows the photo the server now keeps.
        ASSERT_TRUE(Click(memberWindow.btBack));
        ASSERT_TRUE(WaitFor([] { return FormMain == nullptr && WizardOnStep1(); }));
        EXPECT_EQ(FormLogon->cbUserName->currentText(), QStringLiteral("Cora"));
        ASSERT_TRUE(TypeInto(FormLogon->ePassword, QStringLiteral("coraSecret1")));
        ASSERT_TRUE(Click(FormLogon->btLogin));
        IntoGameWindow();
        ASSERT_TRUE(WaitFor([] { return FormMain->imUserPicture->isVisible(); }));
        Shot("member-with-photo");

        // Quit ends the client.
        ASSERT_TRUE(Click(FormMain->btQuit));
    });
    EXPECT_EQ(status, 0) << FServer.LogText();

    // What the client keeps: the user's own lines, the last user and the names used, the skin.
    const std::string ini = FHome.OruIni();
    EXPECT_NE(ini.find("; my notes about this client\r\n[MY_SECTION]\r\nfavourite=caption corner\r\n"),
        std::string::npos)
        << ini;
    EXPECT_NE(ini.find("Midnight"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Cora"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Ann"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("coraSecret1"), std::string::npos) << "a password in clear text";
}

} // namespace
} // namespace oru::test
