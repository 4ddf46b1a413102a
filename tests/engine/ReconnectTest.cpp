// The reconnect mode against the loopback test server on the fake clock: the schedule of tries, the
// ends that no try follows, the way back into the room with its chat log, nothing of the lost
// connection sent on the new one, and the logon it repeats kept in memory only.

#include "tests/engine/SessionFixture.h"
#include "tests/support/FreePort.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace oru::test {
namespace {

class ReconnectTest : public SessionTest {
protected:
    ReconnectTest()
    {
        Client.SetAutoReconnect(true);
        Client.OnReconnecting
            = [this](int tryNumber, int64_t delayMs) { Tries.emplace_back(tryNumber, delayMs); };
        Client.OnReconnected = [this] { Events.push_back("Reconnected"); };
        Client.OnDisconnected = [this] { Events.push_back("Disconnected"); };
    }

    // Ticks until the engine has seen the end of the connection.
    void TickUntilLost()
    {
        ASSERT_TRUE(Eventually([&] {
            Client.tmMainTimer();
            return Client.Reconnecting() || Has("Disconnected");
        })) << "the end of the connection was seen";
    }

    // Ticks until the event was raised.
    void TickUntil(const std::string& event)
    {
        ASSERT_TRUE(Eventually([&] {
            PumpOnce();
            return Has(event);
        })) << event
            << "\n"
            << Log();
    }

    std::string Log() const
    {
        std::string text;
        for (const std::string& line : Client.LogLines())
            text += line + "\n";
        for (const std::string& event : Events)
            text += "event " + event + "\n";
        return text;
    }

    bool Has(const std::string& event) const
    {
        return std::find(Events.begin(), Events.end(), event) != Events.end();
    }

    std::vector<TOruCommand> FramesWithCode(uint8_t code) const
    {
        std::vector<TOruCommand> found;
        for (const TOruCommand& frame : Server.Frames())
            if (frame.Code() == code)
                found.push_back(frame);
        return found;
    }

    bool MessageSaid(const std::string& text) const
    {
        return std::any_of(
            Messages.begin(), Messages.end(), [&](const TMessageEvent& m) { return m.Text == text; });
    }

    // The texts of the lines the current room holds.
    std::vector<std::string> RoomLines() const
    {
        std::vector<std::string> lines;
        if (const TOruClientRoom* room = Client.CurrentRoom())
            for (int i = 0; i < room->MessageCount(); ++i)
                lines.push_back(room->Messages(i).Text());
        return lines;
    }

    std::vector<std::pair<int, int64_t>> Tries;
};

TEST(ReconnectSchedule, WaitsOneTwoFourEightSixteenThenThirtySeconds)
{
    const std::vector<int64_t> expected { 1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000, 30000, 30000 };
    ASSERT_EQ(ReconnectTries, 10);
    for (int tryNumber = 1; tryNumber <= ReconnectTries; ++tryNumber)
        EXPECT_EQ(ReconnectDelayMs(tryNumber), expected[static_cast<size_t>(tryNumber - 1)])
            << "try " << tryNumber;
}

TEST_F(ReconnectTest, TriesOnScheduleWhileTheServerIsAwayThenEndsTheSessionNamingTheTries)
{
    EnterRoom();
    // Nobody listens where the tries go.
    Client.SetServerPort(FreeLoopbackPort());
    Server.Reset();
    ASSERT_NO_FATAL_FAILURE(TickUntilLost());
    ASSERT_TRUE(Client.Reconnecting());
    // The room stays while the tries run.
    EXPECT_EQ(Client.CurrentRoomId(), RoomA);
    for (int tryNumber = 1; tryNumber <= ReconnectTries; ++tryNumber) {
        ASSERT_EQ(Tries.size(), static_cast<size_t>(tryNumber));
        ASSERT_EQ(Tries.back(), std::make_pair(tryNumber, ReconnectDelayMs(tryNumber)));
        EXPECT_EQ(Client.ReconnectDueInMs(), ReconnectDelayMs(tryNumber));
        // Not a millisecond early.
        FakeClock.Advance(ReconnectDelayMs(tryNumber) - 1);
        Client.tmMainTimer();
        ASSERT_EQ(Tries.size(), static_cast<size_t>(tryNumber)) << "try " << tryNumber << " ran early";
        FakeClock.Advance(1);
        Client.tmMainTimer();
    }
    EXPECT_EQ(Tries.size(), static_cast<size_t>(ReconnectTries));
    EXPECT_FALSE(Client.Reconnecting());
    EXPECT_EQ(Events, (std::vector<std::string> { "RoomLeft 3", "Disconnected" }));
    EXPECT_NE(Client.DisconnectReason().find("after 10 tries"), std::string::npos)
        << Client.DisconnectReason();
    EXPECT_EQ(Client.CurrentRoom(), nullptr);
}

// How a connection ends, and whether a reconnect follows.
struct TEndCase {
    const char* Name;
    // What the server says before it closes; empty: the client ends the session itself.
    const char* ServerText;
};

std::ostream& operator<<(std::ostream& os, const TEndCase& c)
{
    return os << c.Name;
}

class ReconnectRefusal : public ReconnectTest, public ::testing::WithParamInterface<TEndCase> { };

TEST_P(ReconnectRefusal, NoTryFollows)
{
    EnterRoom();
    const std::string text = GetParam().ServerText;
    if (text.empty()) {
        // Back and Exit close the connection themselves.
        Client.Disconnect();
    } else {
        Server.SendFrame(Frame(scServerText, WriteRecord(TNoticeText { text })));
        Server.Close();
    }
    ASSERT_TRUE(Eventually([&] {
        Client.tmMainTimer();
        return Has("Disconnected");
    }));
    FakeClock.Advance(ReconnectDelayMs(1) + ReconnectDelayMs(2));
    // As the application's timer does: it ticks only while the engine asks for it.
    for (int i = 0; i < 5; ++i)
        if (Client.MainTimerEnabled())
            Client.tmMainTimer();
    EXPECT_TRUE(Tries.empty());
    EXPECT_FALSE(Client.Reconnecting());
    // The test server sees a close the client made a moment later.
    EXPECT_TRUE(Eventually([&] { return !Server.HasClient(); }));
    EXPECT_EQ(Client.DisconnectReason(), text);
    // Only a loss offers the one-click reconnect.
    EXPECT_EQ(Client.CanLogonAgain(), !text.empty());
}

INSTANTIATE_TEST_SUITE_P(Ends, ReconnectRefusal,
    ::testing::Values(TEndCase { "Kick", "You have been kicked by an operator" },
        TEndCase { "Ban", "You are banned from this server" },
        TEndCase { "LoggedOnElsewhere", "You have logged on from another place" },
        TEndCase { "Shutdown", "The server is shutting down" }, TEndCase { "BackOrExit", "" }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ReconnectTest, ARestartNoticeIsNoRefusalAndTheTriesBegin)
{
    EnterRoom();
    Server.SendFrame(Frame(scServerText, WriteRecord(TNoticeText { RestartNoticeText })));
    Server.Close();
    ASSERT_NO_FATAL_FAILURE(TickUntilLost());
    EXPECT_TRUE(Client.Reconnecting());
    EXPECT_FALSE(Has("Disconnected"));
    ASSERT_EQ(Tries.size(), 1u);
    EXPECT_EQ(Tries[0], std::make_pair(1, ReconnectDelayMs(1)));
    EXPECT_EQ(Client.CurrentRoomId(), RoomA);
}

TEST_F(ReconnectTest, ComesBackIntoItsRoomWithItsChatLogAndSendsNothingOfTheLostConnection)
{
    UserProfile->RememberPassword = false;
    // As the real server does, the logon places the user in the lobby first.
    Server.SetResponder([this](const TOruCommand& frame) {
        std::vector<TOruCommand> answer = Game.Answer(frame);
        if (frame.Code() == csLogon)
            answer.push_back(Frame(scUserJoined, {}, 0, OwnId));
        // Going from the lobby into a room, the server reports the lobby left first.
        if (frame.Code() == csJoin && frame.RoomId() != 0)
            answer.insert(answer.begin(), Frame(scUserLeft, {}, 0, OwnId));
        return answer;
    });
    EnterRoom();
    Deliver(Frame(scChat, WriteRecord(TChatPayload { "carl", "", "hi all" }), RoomA, 20, mkPublic));
    // A line that reached the server but was never confirmed.
    Server.SetAutoConfirm(false);
    Client.SendMessage(mkPublic, "sent, not confirmed", "", RoomA);
    ASSERT_TRUE(Server.WaitForFrames(1));
    Server.Reset();
    // A line queued after the reader saw the end never left.
    ASSERT_TRUE(Eventually([&] { return !Client.LastError().empty(); }));
    Client.SendMessage(mkPublic, "queued at the end", "", RoomA);
    ASSERT_NO_FATAL_FAILURE(TickUntilLost());
    ASSERT_TRUE(Client.Reconnecting());
    Client.ParseInput("typed while away", RoomA);
    EXPECT_TRUE(MessageSaid("*** Not sent, the connection is being restored: queued at the end"));
    EXPECT_TRUE(MessageSaid("*** Not sent, the connection is being restored: typed while away"));

    Server.Forget();
    Server.SetAutoConfirm(true);
    Clear();
    FakeClock.Advance(ReconnectDelayMs(1));
    ASSERT_NO_FATAL_FAILURE(TickUntil("Reconnected"));
    // The lobby on the way is not shown: the room goes straight over into the room rejoined.
    EXPECT_EQ(Events, (std::vector<std::string> { "Logon bob", "RoomsList", "RoomJoined 3", "Reconnected" }));
    EXPECT_EQ(Client.CurrentRoomId(), RoomA);
    EXPECT_TRUE(MessageSaid(ReconnectedText));
    const std::vector<std::string> lines = RoomLines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "hi all"), 1);
    EXPECT_EQ(lines.back(), ReconnectedText);

    // A full logon with the same name, kind and password, then the way back.
    const auto logons = FramesWithCode(csLogon);
    ASSERT_EQ(logons.size(), 1u);
    EXPECT_EQ(*ReadRecord<TLogonRequest>(logons[0]), (TLogonRequest { akMember, "bob", "secret" }));
    ASSERT_EQ(FramesWithCode(csJoin).size(), 1u);
    EXPECT_EQ(FramesWithCode(csJoin)[0].RoomId(), RoomA);
    // Past the reader's resend interval, twice: no line of the lost connection comes.
    for (int i = 0; i < 2; ++i) {
        FakeClock.Advance(8000);
        Sync();
    }
    Sync();
    EXPECT_TRUE(FramesWithCode(csChat).empty());

    // The password never went into a file.
    Client.SaveIgnoreList();
    Client.SaveBuddyList();
    UserProfile->Save(ProfileFileName, false);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Store.Path("")))
        if (entry.is_regular_file()) {
            std::ifstream file(entry.path(), std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
            EXPECT_EQ(bytes.find("secret"), std::string::npos) << entry.path();
        }
}

TEST_F(ReconnectTest, ACaptionOrVoteTheLostConnectionNeverSentIsNamedInTheLogAndTheVoteGivenBack)
{
    EnterRoom();
    Server.Reset();
    // Queued after the reader saw the end: they never left.
    ASSERT_TRUE(Eventually([&] { return !Client.LastError().empty(); }));
    Client.SendCaption("a caption at the end", 4000);
    Client.SendVote(2);
    ASSERT_NO_FATAL_FAILURE(TickUntilLost());
    ASSERT_TRUE(Client.Reconnecting());
    // Cast while away: refused at once.
    Client.SendVote(1);

    EXPECT_TRUE(MessageSaid("*** Not sent, the connection is being restored: a caption at the end"));
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "VoteResult 3 0 2 0"), 1) << Log();
    EXPECT_EQ(std::count(Events.begin(), Events.end(), "VoteResult 3 0 1 0"), 1) << Log();
    const auto said = std::count_if(Messages.begin(), Messages.end(), [](const TMessageEvent& m) {
        return m.Text == "*** Not sent, the connection is being restored: your vote";
    });
    EXPECT_EQ(said, 2);
}

// A server started again may list the rooms otherwise: the room is found by its name, or it is gone.
struct TRelistCase {
    const char* Name;
    // The number the room "Main Hall" is listed under after the restart; 0: not listed.
    int32_t MainHallId;
};

std::ostream& operator<<(std::ostream& os, const TRelistCase& c)
{
    return os << c.Name;
}

class ReconnectRelisted : public ReconnectTest, public ::testing::WithParamInterface<TRelistCase> { };

TEST_P(ReconnectRelisted, TheRoomIsFoundByItsNameOrTheSessionGoesOnWithoutIt)
{
    const int32_t mainHall = GetParam().MainHallId;
    EnterRoom();
    Server.SetResponder([this, mainHall](const TOruCommand& frame) {
        if (frame.Code() != csRoomsRequest)
            return Game.Answer(frame);
        TRoomsList list = TwoRooms();
        if (mainHall == 0)
            list.Rooms.erase(list.Rooms.begin());
        else
            list.Rooms.front().Info.RoomId = mainHall;
        return std::vector<TOruCommand> { Frame(scRoomsList, WriteRecord(list)) };
    });
    Server.Reset();
    ASSERT_NO_FATAL_FAILURE(TickUntilLost());
    Server.Forget();
    FakeClock.Advance(ReconnectDelayMs(1));
    ASSERT_NO_FATAL_FAILURE(TickUntil("Reconnected"));
    EXPECT_FALSE(Client.Reconnecting());
    EXPECT_TRUE(MessageSaid(ReconnectedText));
    const auto joins = FramesWithCode(csJoin);
    if (mainHall != 0) {
        ASSERT_EQ(joins.size(), 1u);
        EXPECT_EQ(joins[0].RoomId(), mainHall);
        EXPECT_EQ(Client.CurrentRoomId(), mainHall);
    } else {
        EXPECT_TRUE(joins.empty());
        EXPECT_NE(Client.CurrentRoomId(), RoomA);
        EXPECT_TRUE(MessageSaid("*** The room \"Main Hall\" is not open any more"));
    }
}

INSTANTIATE_TEST_SUITE_P(Rooms, ReconnectRelisted,
    ::testing::Values(TRelistCase { "Renumbered", 7 }, TRelistCase { "Gone", 0 }),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ReconnectTest, AGuestAsksForTheNameTheServerGaveIt)
{
    Server.SetResponder([this](const TOruCommand& frame) {
        const auto request = frame.Code() == csLogon ? ReadRecord<TLogonRequest>(frame) : std::nullopt;
        if (!request || request->AccountKind != akGuest)
            return Game.Answer(frame);
        TLogonReply reply;
        reply.UserId = OwnId;
        reply.AccountKind = akGuest;
        reply.UserName = request->UserName.empty() ? "Guest42" : request->UserName;
        return std::vector<TOruCommand> { Frame(scLogonReply, WriteRecord(reply)) };
    });
    LogOn("", akGuest);
    ASSERT_EQ(Client.UserName(), "Guest42");
    Server.Close();
    ASSERT_NO_FATAL_FAILURE(TickUntilLost());
    Server.Forget();
    FakeClock.Advance(ReconnectDelayMs(1));
    ASSERT_NO_FATAL_FAILURE(TickUntil("Reconnected"));
    const auto logons = FramesWithCode(csLogon);
    ASSERT_EQ(logons.size(), 1u);
    EXPECT_EQ(*ReadRecord<TLogonRequest>(logons[0]), (TLogonRequest { akGuest, "Guest42", "secret" }));
    EXPECT_EQ(Client.UserName(), "Guest42");
}

TEST_F(ReconnectTest, ARefusedLogonEndsTheTriesAtOnceWithTheServersText)
{
    EnterRoom();
    std::atomic<bool> refuse { false };
    Server.SetResponder([this, &refuse](const TOruCommand& frame) {
        if (frame.Code() == csLogon && refuse)
            return std::vector<TOruCommand> { Frame(
                scServerText, WriteRecord(TNoticeText { "Wrong password" })) };
        return Game.Answer(frame);
    });
    refuse = true;
    Server.Reset();
    ASSERT_NO_FATAL_FAILURE(TickUntilLost());
    FakeClock.Advance(ReconnectDelayMs(1));
    ASSERT_NO_FATAL_FAILURE(TickUntil("Disconnected"));
    EXPECT_FALSE(Client.Reconnecting());
    EXPECT_EQ(Tries.size(), 1u);
    EXPECT_EQ(Client.DisconnectReason(), "Wrong password");
    EXPECT_EQ(Client.CurrentRoom(), nullptr);
}

TEST_F(ReconnectTest, DisconnectWhileWaitingStopsTheTriesAndLeavesTheOneClickReconnect)
{
    EnterRoom();
    Server.Reset();
    ASSERT_NO_FATAL_FAILURE(TickUntilLost());
    ASSERT_TRUE(Client.Reconnecting());
    // The window's Cancel, its Back, or Exit.
    Client.Disconnect();
    EXPECT_FALSE(Client.Reconnecting());
    EXPECT_EQ(Events, (std::vector<std::string> { "RoomLeft 3", "Disconnected" }));
    FakeClock.Advance(ReconnectDelayMs(1) + ReconnectDelayMs(2));
    // As the application's timer does: it ticks only while the engine asks for it.
    for (int i = 0; i < 5; ++i)
        if (Client.MainTimerEnabled())
            Client.tmMainTimer();
    EXPECT_EQ(Tries.size(), 1u);
    EXPECT_FALSE(Server.HasClient());

    // The wizard's Reconnect: the same logon, then the room it was in, whatever the setting.
    Client.SetAutoReconnect(false);
    ASSERT_TRUE(Client.CanLogonAgain());
    Server.Forget();
    Clear();
    Connect();
    Client.LogonAgain();
    ASSERT_NO_FATAL_FAILURE(TickUntil("Reconnected"));
    EXPECT_EQ(Client.CurrentRoomId(), RoomA);
    EXPECT_EQ(*ReadRecord<TLogonRequest>(FramesWithCode(csLogon).at(0)),
        (TLogonRequest { akMember, "bob", "secret" }));
    EXPECT_TRUE(MessageSaid(ReconnectedText));
}

TEST_F(ReconnectTest, AFrameUnconfirmedThroughAllItsResendsCountsAsALoss)
{
    EnterRoom();
    Server.SetAutoConfirm(false);
    Client.SendMessage(mkPublic, "into the void", "", RoomA);
    for (size_t transmission = 1; transmission <= 11; ++transmission) {
        if (transmission > 1)
            FakeClock.Advance(7000);
        ASSERT_TRUE(Eventually([&] { return FramesWithCode(csChat).size() == transmission; }))
            << transmission;
        Client.tmMainTimer();
        ASSERT_FALSE(Client.Reconnecting()) << "after transmission " << transmission;
    }
    FakeClock.Advance(7000);
    ASSERT_NO_FATAL_FAILURE(TickUntilLost());
    EXPECT_TRUE(Client.Reconnecting());
    EXPECT_EQ(Client.CurrentRoomId(), RoomA);
}

TEST_F(ReconnectTest, OffAFrameUnconfirmedThroughAllItsResendsIsOnlyDropped)
{
    Client.SetAutoReconnect(false);
    EnterRoom();
    Server.SetAutoConfirm(false);
    Client.SendMessage(mkPublic, "into the void", "", RoomA);
    for (size_t transmission = 1; transmission <= 11; ++transmission) {
        if (transmission > 1)
            FakeClock.Advance(7000);
        ASSERT_TRUE(Eventually([&] { return FramesWithCode(csChat).size() == transmission; }))
            << transmission;
    }
    FakeClock.Advance(7000);
    ASSERT_TRUE(Eventually([&] {
        const auto log = Client.LogLines();
        return std::any_of(log.begin(), log.end(),
            [](const std::string& line) { return line.ends_with("no confirmation on cmd:[13]"); });
    }));
    for (int i = 0; i < 3; ++i)
        Client.tmMainTimer();
    EXPECT_TRUE(Client.LoggedOn());
    EXPECT_TRUE(Client.IsConnected());
    EXPECT_FALSE(Has("Disconnected"));
}

TEST_F(ReconnectTest, OffALossEndsTheSessionAtOnce)
{
    Client.SetAutoReconnect(false);
    EnterRoom();
    Server.Reset();
    ASSERT_NO_FATAL_FAILURE(TickUntilLost());
    EXPECT_FALSE(Client.Reconnecting());
    EXPECT_TRUE(Tries.empty());
    EXPECT_EQ(Events, (std::vector<std::string> { "RoomLeft 3", "Disconnected" }));
    EXPECT_TRUE(Client.CanLogonAgain());
}

} // namespace
} // namespace oru::test
