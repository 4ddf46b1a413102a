/*
 * Plays one complete round through real widgets and a server in the same process, from the rooms
 * list to the winner page. The fixture joins the parts: Ann's engine callbacks are forwarded to
 * the lobby, game and chat views, and the test reads the widgets to see what arrived. Waiting goes
 * through PumpUntil, which keeps both engines and the Qt event loop turning. The steps follow the
 * server's phases, so each builds on the state left by those before it.
 */
#include "tests/ui_views/ViewsFixture.h"

#include "tests/server/InProcessServer.h"
#include "tests/support/Wait.h"

#include "ui/base/Text.h"
#include "ui/views/CaptionsGrid.h"
#include "ui/views/ChatView.h"
#include "ui/views/GameView.h"
#include "ui/views/LobbyView.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <thread>

namespace fs = std::filesystem;

namespace oru::test {
namespace {

// One round played through the views against the reference server: "Ann" uses the views, "Ben" is a
// second engine driven directly. Runs on the real clock; the server's short phases keep it quick.
class GameAgainstServer : public ::testing::Test {
protected:
    // The callbacks are set before the log-ons because LogOn already ticks the engines, and
    // messages can arrive then. The lambdas may use the views, since the members are complete
    // before this body runs.
    GameAgainstServer()
    {
        FServer = std::make_unique<TInProcessServer>("oru-views-e2e-");

        Ann.OnRoomsList = [this] { Lobby.FillRoomsList(); };
        Ann.OnRoomJoined = [this](int32_t room, double) {
            Game.ResetView();
            Chat.FillUsersList();
            Ann.RequestUsers(room);
        };
        Ann.OnUsersList = [this](int32_t room, double) { Chat.UsersList(room); };
        Ann.OnUserChanged = [this](int32_t, double) { Chat.FillUsersList(); };
        Ann.OnMessage
            = [this](uint8_t kind, TOruMessage* message, const std::string& text, const std::string& sender,
                  int32_t room) { Chat.PrintMessage(kind, message, text, sender, room); };
        Ann.OnRoomState = [this](int32_t room, double) { Game.RoomState(room); };
        Ann.OnCaptionAccepted = [this](int32_t, int32_t, int32_t) { Game.CaptionAccepted(); };
        Ann.OnCaptionRetracted = [this](int32_t, int32_t) { Game.CaptionRetracted(); };
        Ann.OnVotingCaptions = [this](int32_t, double) { Game.VotingCaptions(); };
        Ann.OnResultCaptions = [this](int32_t, double) { Game.ResultCaptions(); };
        Ann.OnVoteResult = [this](int32_t, int accepted, int, int32_t) { Game.VoteResult(accepted != 0); };
        Ann.OnRoundWinner = [this](int32_t, double) { Game.RoundWinner(); };
        Host.OnFocusMessageEdit = [this](bool restore) { Chat.FocusMessageEdit(restore); };
        Game.resize(700, 380);
        Game.show();
        LogOn(Ann, "Ann");
        LogOn(Ben, "Ben");
    }
    // Stops both clients while the server still exists, and prints its log before the reset
    // destroys it.
    ~GameAgainstServer() override
    {
        for (TOruClient* client : { &Ann, &Ben }) {
            client->Stop();
            client->Disconnect();
        }
        if (HasFailure())
            FServer->PrintLog(std::cerr);
        FServer.reset();
    }

    void Tick()
    {
        Ann.tmMainTimer();
        Ben.tmMainTimer();
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    bool PumpUntil(const std::function<bool()>& done)
    {
        return Eventually(done, 20000, [this] { Tick(); });
    }
    void LogOn(TOruClient& client, const std::string& name)
    {
        client.SetServerHost("127.0.0.1");
        client.SetServerPort(FServer->Port());
        client.Connect();
        client.Start();
        // Needed only during Logon: the client must be logged on as soon as that call returns, so
        // replies have to be handled inside it. Tick turns both engines, so Ann's keeps running
        // while Ben logs on.
        client.OnWork = [this](int, int) { Tick(); };
        client.Logon(name, "", akGuest);
        client.OnWork = nullptr;
        ASSERT_TRUE(client.LoggedOn());
    }
    // Gives -1 when there is no room, so a wait can poll the phase before one is joined.
    int Phase(const TOruClient& client) const
    {
        return client.CurrentRoom() ? client.CurrentRoom()->Phase() : -1;
    }
    // Looks in the given client's own list, so each player's index comes from that player's
    // engine. The result is -1 without a room or without a caption by the author.
    int CaptionIndexOf(const TOruClient& client, const std::string& author) const
    {
        const TOruClientRoom* room = client.CurrentRoom();
        for (int i = 0; room && i < room->CaptionCount(); ++i) {
            if (room->Captions(i).Author() == author)
                return i;
        }
        return -1;
    }

    // Members are initialised in declaration order, so the application exists before the view
    // widgets. The views come last because they refer to the engine, profile and host above them,
    // and they are destroyed first.
    QApplication& FApp = App();
    std::unique_ptr<TInProcessServer> FServer;
    TOruClient Ann;
    TOruClient Ben;
    TUserProfile Profile;
    TSounds Sounds; // no packages: the cues find nothing to play
    TTestHost Host;
    TLobbyView Lobby { Ann, Host };
    TGameView Game { Ann, Profile, Sounds, Host };
    TChatView Chat { Ann, Profile, Host };
};

TEST_F(GameAgainstServer, ARoundIsWrittenVotedAndWonThroughTheViews)
{
    Lobby.aRequestRoomsList->trigger();
    ASSERT_TRUE(PumpUntil([&] { return Lobby.lvRooms->rowCount() == 1; }));
    EXPECT_EQ(Lobby.lvRooms->item(0, TLobbyView::colName)->text(), "Open Table");
    Lobby.lvRooms->selectRow(0);
    Lobby.aRequestJoin->trigger();
    // Having a current room is not enough, because that room can be the lobby.
    ASSERT_TRUE(PumpUntil([&] { return Ann.CurrentRoom() && !Ann.CurrentRoom()->IsLobby(); }));
    Ben.RequestRoomsList();
    ASSERT_TRUE(PumpUntil([&] { return Ben.RoomCount() == 1; }));
    Ben.JoinRoom(Ann.CurrentRoomId());

    // Waits for the page as well as the phase: the caption must be typed into the entry page once
    // the view has switched to it.
    ASSERT_TRUE(PumpUntil(
        [&] { return Phase(Ann) == gpPicture && Game.pcCaptions->currentWidget() == Game.tsEnterCaption; }));
    EXPECT_TRUE(PumpUntil([&] { return Chat.lvUsers->rowCount() == 2; }));
    Game.eCaption->setPlainText("Ann's caption");
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QApplication::sendEvent(Game.eCaption, &enter);
    ASSERT_TRUE(PumpUntil([&] { return Game.lCaptionResult->text() == "Your caption was accepted"; }));
    Ben.SendCaption("Ben's caption", 2000);

    ASSERT_TRUE(
        PumpUntil([&] { return Phase(Ann) == gpVoting && Game.CaptionsGrid().sgCaptions->rowCount() == 2; }));
    EXPECT_EQ(Host.CaptionsTitle, "Choose your best caption!");
    const int bens = CaptionIndexOf(Ann, "Ben");
    ASSERT_GE(bens, 0);
    // Grid rows follow the caption order in Ann's room, so Ben's index is also the row to click.
    // The click goes to the viewport because visualRect uses its coordinates.
    QTableWidget* grid = Game.CaptionsGrid().sgCaptions;
    QTest::mouseClick(
        grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(bens, 0)).center());
    ASSERT_TRUE(PumpUntil([&] { return Game.CaptionsGrid().VoteConfirmed(); }));
    EXPECT_EQ(Game.CaptionsGrid().VotedRow(), bens);
    Ben.SendVote(CaptionIndexOf(Ben, "Ann"));

    ASSERT_TRUE(PumpUntil([&] { return Phase(Ann) == gpCaptions; }));
    EXPECT_EQ(Host.CaptionsTitle, "Votes received");
    // Polled, because the results come through OnResultCaptions, apart from the state that changes
    // the phase.
    EXPECT_TRUE(PumpUntil([&] { return Game.CaptionsGrid().sgCaptions->columnCount() == 3; }));

    ASSERT_TRUE(PumpUntil([&] {
        // "Round ending..." until the winner's frame arrives.
        return Game.pcCaptions->currentWidget() == Game.tsWinner && Game.lWonCaption->isVisible();
    }));
    // Each caption has received one vote, so either player may win and both captions are accepted.
    const QString caption = Game.lWonCaption->text();
    EXPECT_TRUE(caption == "Ann's caption" || caption == "Ben's caption") << caption.toStdString();
    EXPECT_TRUE(Game.lWonUser->text().contains("is the game winner")) << Game.lWonUser->text().toStdString();
}

} // namespace
} // namespace oru::test
