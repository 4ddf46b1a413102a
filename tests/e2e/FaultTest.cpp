// Faults while playing, through the real windows against the real server with its bots, one test each:
// - the server killed mid-round with a caption half typed: the game window closes and the wizard is
//   back, titled "Disconnected", and can be ended with Exit;
// - picture requests failing with 500: the game view offers the retry text, and a click on it loads
//   the picture once the HTTP side serves it;
// - a picture held for seconds: "Loading..." shows while a chat line goes round through the server,
//   then the picture fades in;
// - a server that stops confirming (stopped with SIGSTOP): a chat line is resent every 7 s, dropped
//   after the tenth resend with the engine's log line, and shown once after the server runs again;
//   the client's clock runs ten times faster meanwhile, so the 77 s take under 8.
// - the session ending the client with SIGTERM while a dialog is open: the dialog and the windows close
//   in order and everything is saved, as with Exit.
// In every one the user's own lines and settings in oru.ini survive and the client ends normally.

#include "tests/e2e/Driver.h"
#include "tests/e2e/ServerProcess.h"

#include "base/Clock.h"
#include "engine/OruClient.h"
#include "engine/OruClientRoom.h"
#include "profile/IniFile.h"
#include "protocol/Codes.h"
#include "tests/engine/HttpPeers.h"
#include "tests/platform/TempHome.h"
#include "tests/support/ClockScope.h"
#include "ui/dialogs/FormAbout.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/Startup.h"
#include "ui/main/FormMain.h"
#include "ui/main/SkinButton.h"
#include "ui/views/ChatView.h"
#include "ui/views/GameView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStackedWidget>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <thread>

namespace oru::test {
namespace {

const QString RoomName = QStringLiteral("Caption Corner");
const QString Guest = QStringLiteral("Ann");
constexpr const char* OwnLines
    = "; my notes about this client\r\n[MY_SECTION]\r\nfavourite=caption corner\r\n";
constexpr const char* OwnSettings = "[SOUNDS]\r\nmusic_volume=77\r\n[GUI]\r\nshow_connected_time=1\r\n";

// Short phases around a long caption entry: a drill that joins meets the caption page within seconds
// and has time to act on it.
TServerSetup RoundSetup(const std::string& pictureUrlBase = {})
{
    TServerSetup setup;
    setup.RoomName = RoomName.toStdString();
    setup.PrepareMs = 1000;
    setup.PictureMs = 12000;
    setup.VotingMs = 1500;
    setup.CaptionsMs = 500;
    setup.EndingMs = 500;
    setup.PictureUrlBase = pictureUrlBase;
    return setup;
}

void SeedOruIni(const TClientHome& home)
{
    home.WriteOruIni(std::string(OwnLines) + OwnSettings);
}

// What a run must leave in oru.ini: the user's own lines untouched, the seeded settings and the name
// the user logged on with.
void ExpectNothingLost(const TClientHome& home)
{
    const std::string text = home.OruIni();
    EXPECT_NE(text.find(OwnLines), std::string::npos) << text;
    const TIniFile ini(home.StoreFolder() + "oru.ini");
    EXPECT_EQ(ini.ReadInteger("SOUNDS", "music_volume", -1), 77) << text;
    EXPECT_TRUE(ini.ReadBool("GUI", "show_connected_time", false)) << text;
    EXPECT_EQ(ini.ReadString("LOGIN", "username", ""), Guest.toStdString()) << text;
}

// One drill: the server of the setup, a client home whose oru.ini holds the user's own lines and
// settings, and the script run in the client; afterwards the client must have ended normally with
// nothing lost.
void Drill(const TServerSetup& setup, const std::function<void(TServerProcess&)>& script)
{
    TServerProcess server(setup);
    TClientHome home(server.Url("/hostsa.txt"));
    SeedOruIni(home);
    const int status = RunClientWith([&] { script(server); });
    EXPECT_EQ(status, 0) << server.LogText();
    ExpectNothingLost(home);
}

// The round picture faded in completely, the info text gone.
bool PictureShown()
{
    const TGameView& game = *FormMain->GameView;
    return !game.PictureDownloading() && game.imPicture->isVisible() && !game.lPictureInfo->isVisible()
        && game.imPicture->Level() == 100;
}

QString PictureInfo()
{
    return FormMain ? FormMain->GameView->lPictureInfo->text() : QStringLiteral("(no game window)");
}

bool EngineLogged(const std::string& text)
{
    const std::vector<std::string> lines = OruClient->LogLines();
    return std::any_of(lines.begin(), lines.end(),
        [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

// Real time, sped up by a factor from the moment it is set; continuous across every change, so that no
// waiting code sees the time jump. Everything in the client that reads the clock runs fast with it.
class TFastClock final : public IClock {
public:
    double Now() override
    {
        std::lock_guard lock(FLock);
        return FOriginNow + MsToDays(static_cast<double>(ElapsedMs()));
    }
    int64_t MonotonicMs() override
    {
        std::lock_guard lock(FLock);
        return FOriginMs + ElapsedMs();
    }
    void SleepMs(int64_t ms) override
    {
        int factor = 1;
        {
            std::lock_guard lock(FLock);
            factor = FFactor;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(ms * 1000 / factor));
    }
    void SetFactor(int factor)
    {
        std::lock_guard lock(FLock);
        FOriginNow += MsToDays(static_cast<double>(ElapsedMs()));
        FOriginMs += ElapsedMs();
        FSystemOriginMs = FSystem.MonotonicMs();
        FFactor = factor;
    }

private:
    int64_t ElapsedMs() { return (FSystem.MonotonicMs() - FSystemOriginMs) * FFactor; }

    TSystemClock FSystem;
    std::mutex FLock;
    int FFactor = 1;
    int64_t FSystemOriginMs = FSystem.MonotonicMs();
    int64_t FOriginMs = FSystemOriginMs;
    double FOriginNow = FSystem.Now();
};

TEST(Faults, ServerKilledMidRoundBringsBackAUsableWizardSayingDisconnected)
{
    Drill(RoundSetup(), [&](TServerProcess& server) {
        ASSERT_NO_FATAL_FAILURE(EnterAsGuest(Guest));
        ASSERT_NO_FATAL_FAILURE(JoinBotRoom(RoomName, 2));
        TGameView& game = *FormMain->GameView;
        ASSERT_TRUE(WaitFor([] { return CaptionPageOpen(4000); }, 20000)) << "no caption page";
        ASSERT_TRUE(TypeInto(game.eCaption, QStringLiteral("When the server falls ov")));
        Shot("caption-half-typed");

        server.Kill();
        // The wizard comes back from its first page; its discovery fails against the dead server.
        ASSERT_TRUE(WaitFor([] {
            return !FormMain && FormLogon->isVisible()
                && FormLogon->lStep1->text() == QStringLiteral("Disconnected");
        })) << FormLogon->lStep1->text().toStdString();
        EXPECT_EQ(FormLogon->lStep0->text(), QStringLiteral("Disconnected"));
        EXPECT_EQ(FormLogon->pcSteps->currentWidget(), FormLogon->tsStep1);
        EXPECT_EQ(FormLogon->cbUserName->currentText(), Guest);
        EXPECT_FALSE(OruClient->LoggedOn());
        EXPECT_FALSE(OruClient->IsConnected());
        Shot("wizard-disconnected");
        ASSERT_TRUE(Click(FormLogon->btExit1));
    });
}

TEST(Faults, TerminateWhileADialogIsOpenClosesEverythingInOrderAndSaves)
{
    Drill(RoundSetup(), [&](TServerProcess&) {
        ASSERT_NO_FATAL_FAILURE(EnterAsGuest(Guest));
        EXPECT_TRUE(WhileModal<TFormAbout>([] { Click(FormMain->btAbout); },
            [](TFormAbout&) {
                Shot("about-open");
                ::raise(SIGTERM);
            }));
        ASSERT_TRUE(WaitFor([] { return !FormMain && !QApplication::activeModalWidget(); }));
    });
    // The game window's placement is stored as it closes.
    std::ifstream settings(TempHome().Path() + "/XDG_CONFIG_HOME/Oru.conf");
    const std::string text((std::istreambuf_iterator<char>(settings)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("[FormMain]"), std::string::npos) << text;
}

TEST(Faults, FailingPicturesShowTheRetryTextAndAClickLoadsThePictureOnceServed)
{
    THttpTestServer pictures;
    pictures.SetPicturesFailing(true);
    Drill(RoundSetup(pictures.Url("/pictures/")), [&](TServerProcess&) {
        ASSERT_NO_FATAL_FAILURE(EnterAsGuest(Guest));
        ASSERT_NO_FATAL_FAILURE(JoinBotRoom(RoomName, 2));
        TGameView& game = *FormMain->GameView;
        const QString retry = QStringLiteral("Didn't download image,\nclick here to retry image");
        // Failed in the caption phase with time to spare, so that no phase change reloads the
        // picture before the user's click.
        ASSERT_TRUE(WaitFor(
            [&] {
                return CaptionPageOpen(6000) && !game.PictureDownloading()
                    && game.lPictureInfo->text() == retry;
            },
            25000))
            << PictureInfo().toStdString();
        EXPECT_TRUE(game.lPictureInfo->isVisible());
        EXPECT_FALSE(game.imPicture->isVisible());
        EXPECT_GE(pictures.PictureRequests(), 2) << "a round picture is tried twice";
        Shot("picture-failed");

        pictures.SetPicturesFailing(false);
        const int before = pictures.PictureRequests();
        ASSERT_TRUE(Click(game.lPictureInfo));
        ASSERT_TRUE(WaitFor(PictureShown)) << PictureInfo().toStdString();
        EXPECT_GT(pictures.PictureRequests(), before);
        EXPECT_EQ(game.imPicture->Picture().size(),
            QSize(THttpTestServer::PictureWidth, THttpTestServer::PictureHeight));
        Shot("picture-after-retry");
        ASSERT_TRUE(Click(FormMain->btQuit));
    });
}

TEST(Faults, ASlowPictureShowsLoadingWhileTheChatWorksAndAppearsWhenItArrives)
{
    THttpTestServer pictures;
    pictures.SetPictureDelayMs(3000);
    Drill(RoundSetup(pictures.Url("/pictures/")), [&](TServerProcess&) {
        ASSERT_NO_FATAL_FAILURE(EnterAsGuest(Guest));
        ASSERT_NO_FATAL_FAILURE(JoinBotRoom(RoomName, 2));
        TGameView& game = *FormMain->GameView;
        ASSERT_TRUE(WaitFor([&] {
            return game.PictureDownloading() && game.lPictureInfo->isVisible()
                && game.lPictureInfo->text() == QStringLiteral("Loading...");
        })) << PictureInfo().toStdString();
        Shot("picture-loading");

        // The window works on while the picture is held: a chat line goes round through the server.
        const QString line = QStringLiteral("Still chatting while the picture loads");
        ASSERT_NO_FATAL_FAILURE(Say(line));
        ASSERT_TRUE(WaitFor([&] { return ChatText().contains(line); }, 5000)) << ChatText().toStdString();
        EXPECT_TRUE(game.PictureDownloading()) << "the held picture came before the chat line";
        Shot("chat-while-loading");

        // The answer comes; should the round move on first, the view loads the next picture instead.
        ASSERT_TRUE(WaitFor(PictureShown, 20000)) << PictureInfo().toStdString();
        EXPECT_EQ(game.imPicture->Picture().size(),
            QSize(THttpTestServer::PictureWidth, THttpTestServer::PictureHeight));
        Shot("picture-arrived");
        ASSERT_TRUE(Click(FormMain->btQuit));
    });
}

TEST(Faults, ALineToAServerThatStopsConfirmingIsResentThenDroppedAndShownOnceWhenItResumes)
{
    // The resend schedule is 7 s by 11 transmissions: at ten times real time the drop comes after
    // 7.7 s instead of 77 s.
    constexpr int Factor = 10;
    constexpr int64_t DropAfterMs = 77000;
    TFastClock clock;
    const TClockScope fastClock(&clock);
    Drill(RoundSetup(), [&](TServerProcess& server) {
        ASSERT_NO_FATAL_FAILURE(EnterAsGuest(Guest));
        ASSERT_NO_FATAL_FAILURE(JoinBotRoom(RoomName, 2));
        TFormMain& window = *FormMain;
        ASSERT_TRUE(window.lConnected->isVisible());

        server.Pause();
        const QString line = QStringLiteral("Is anybody out there?");
        ASSERT_NO_FATAL_FAILURE(Say(line));
        const int64_t sentAt = Clock().MonotonicMs();
        clock.SetFactor(Factor);
        const std::string dropped = "no confirmation on cmd:[" + std::to_string(csChat & 0x7F) + "]";

        // Meanwhile the window answers: typing, the about box opened and closed, the connection clock.
        const QString typed = QStringLiteral("typed while the server sleeps");
        ASSERT_TRUE(TypeInto(window.ChatView->eMessage, typed));
        const QString clockText = window.lConnected->text();
        EXPECT_TRUE(WhileModal<TFormAbout>([&] { Click(window.btAbout); },
            [](TFormAbout& about) {
                Shot("about-while-unconfirmed");
                Click(about.btOK);
            }));
        ASSERT_TRUE(WaitFor([] { return FormAbout == nullptr; }));
        EXPECT_TRUE(WaitFor([&] { return window.lConnected->text() != clockText; }, 3000));
        ASSERT_TRUE(WaitFor([&] { return Clock().MonotonicMs() - sentAt >= DropAfterMs - 7000; }, 15000));
        EXPECT_FALSE(EngineLogged(dropped)) << "dropped before its tenth resend";
        Shot("still-resending");

        ASSERT_TRUE(WaitFor([&] { return EngineLogged(dropped); }, 15000));
        const int64_t droppedAfter = Clock().MonotonicMs() - sentAt;
        clock.SetFactor(1);
        ::testing::Test::RecordProperty("dropped_after_clock_ms", std::to_string(droppedAfter));
        EXPECT_GE(droppedAfter, DropAfterMs - 10);
        // Each resend may come one reader pass late; a pass waits 100 ms of real time.
        EXPECT_LT(droppedAfter, DropAfterMs + 11 * 150 * Factor);
        EXPECT_FALSE(ChatText().contains(line));
        EXPECT_EQ(window.ChatView->eMessage->text(), typed);
        Shot("line-dropped");

        // The server takes in all eleven copies at once and shows the line once.
        server.Resume();
        ASSERT_TRUE(WaitFor([&] { return ChatText().contains(line); })) << ChatText().toStdString();
        Pause(1500);
        EXPECT_EQ(ChatText().count(line), 1) << ChatText().toStdString();
        Shot("line-shown-once");
        ASSERT_TRUE(Click(window.btQuit));
    });
}

} // namespace
} // namespace oru::test
