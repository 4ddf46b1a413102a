/*
 * Sets up a TOruClient connected to a TLoopbackServer in the same process, with TFakeGame
 * answering its frames and a manual clock installed. The client's callbacks write into Events and
 * Messages, which the tests compare. Tests prepare with EnterRoom, which calls LogOn, which calls
 * Connect when needed. After that Deliver pushes frames from the server and Sync collects what the
 * client sent, both by calling tmMainTimer until the expected dispatch has happened.
 */
#pragma once

// A logged-on engine against the loopback test server playing the fake game.

#include "base/Clock.h"
#include "engine/OruClient.h"
#include "profile/UserProfile.h"
#include "protocol/Codes.h"
#include "protocol/Records.h"
#include "tests/support/ClockScope.h"
#include "tests/support/FakeGame.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace oru::test {

// One OnMessage call.
struct TMessageEvent {
    uint8_t Kind = 0;
    // True when the callback came with a TOruMessage; without one Display stays empty.
    bool Stored = false;
    std::string Text, Sender, Display;
    int32_t Room = 0;
    bool operator==(const TMessageEvent&) const = default;
};

// Lets GoogleTest print an event in a failure. Kind is cast to int because a uint8_t would be
// written as a character.
inline std::ostream& operator<<(std::ostream& os, const TMessageEvent& e)
{
    return os << "{kind " << int(e.Kind) << (e.Stored ? " stored" : " not stored") << " \"" << e.Text
              << "\" from \"" << e.Sender << "\" room " << e.Room << " \"" << e.Display << "\"}";
}

// A fresh store folder holding the profile for one test.
class TTempStore {
public:
    TTempStore()
    {
        UserProfile = std::make_unique<TUserProfile>();
        // The trailing slash lets callers append a file name directly to StoreFolder.
        UserProfile->StoreFolder = FFolder.Path().string() + "/";
    }
    // UserProfile is global, so two of these must not live at once. The profile goes here, before
    // FFolder is destroyed with the members.
    ~TTempStore() { UserProfile.reset(); }
    std::string Path(const char* file) const { return (FFolder / file).string(); }

private:
    TTempFolder FFolder { "oru-session-" };
};

class SessionTest : public ::testing::Test {
protected:
    SessionTest()
    {
        Server.SetResponder([this](const TOruCommand& frame) { return Game.Answer(frame); });
        Client.SetServerHost("127.0.0.1");
        Client.SetServerPort(Server.Port());
        // Feeds the two waits below: Deliver watches the count of dispatched frames, and Sync
        // watches for its own marker coming back.
        Client.OnDispatch = [this](const TOruCommand& frame) {
            ++FDispatched;
            if (DispatchCode(frame.Code()) == SyncCode)
                FSynced = frame.Value();
        };
        Client.OnWork = [this](int, int64_t) { PumpOnce(); };
        Client.OnMessage = [this](uint8_t kind, TOruMessage* message, const std::string& text,
                               const std::string& sender, int32_t room) {
            Messages.push_back(TMessageEvent {
                kind, message != nullptr, text, sender, message ? message->DisplayText() : "", room });
        };
        // Makes a callback that notes its name and the room, as in "RoomJoined 3", and ignores the
        // second argument. The name is kept as a pointer, so pass string literals.
        auto record = [this](const char* name) {
            return [this, name](int32_t room, double) {
                Events.push_back(name + std::string(" ") + std::to_string(room));
            };
        };
        Client.OnRoomJoined = record("RoomJoined");
        Client.OnRoomLeft = record("RoomLeft");
        Client.OnUserChanged = record("UserChanged");
        Client.OnUsersList = record("UsersList");
        Client.OnRoomState = record("RoomState");
        Client.OnVotingCaptions = record("VotingCaptions");
        Client.OnResultCaptions = record("ResultCaptions");
        Client.OnRoundWinner = record("RoundWinner");
        Client.OnRoomsList = [this] { Events.push_back("RoomsList"); };
        Client.OnCaptionAccepted = [this](int32_t room, int32_t, int32_t value) {
            Events.push_back("CaptionAccepted " + std::to_string(room) + " " + std::to_string(value));
        };
        Client.OnCaptionRetracted = [this](int32_t room, int32_t value) {
            Events.push_back("CaptionRetracted " + std::to_string(room) + " " + std::to_string(value));
        };
        // Noted as room, accepted, index and value: "VoteResult 3 1 0 5" is room 3, accepted 1,
        // index 0, value 5.
        Client.OnVoteResult = [this](int32_t room, int accepted, int index, int32_t value) {
            Events.push_back("VoteResult " + std::to_string(room) + " " + std::to_string(accepted) + " "
                + std::to_string(index) + " " + std::to_string(value));
        };
        Client.OnUserInfo = [this](const TFullUserRecord& r) { Events.push_back("UserInfo " + r.UserName); };
        Client.OnWhereIs = [this](const TWhereIsReply& r) { Events.push_back("WhereIs " + r.UserName); };
        Client.OnUserIp = [this](const TIpReply& r) { Events.push_back("UserIp " + r.UserName); };
        Client.OnProfileSaved = [this] { Events.push_back("ProfileSaved"); };
        Client.OnCode4 = [this](int32_t) { Events.push_back("Code4"); };
        Client.OnCode26 = [this](int32_t) { Events.push_back("Code26"); };
        Client.OnCode15 = [this](const std::string& text) { Events.push_back("Code15 " + text); };
        Client.OnChatCleared = [this] { Events.push_back("ChatCleared"); };
        Client.OnExit = [this] { Events.push_back("Exit"); };
        Client.OnLogon = [this] { Events.push_back("Logon " + Client.User().UserName()); };
    }

    ~SessionTest() override
    {
        // Must happen before the members go: Events and Messages are destroyed ahead of Client,
        // and its callbacks write into them.
        Client.Stop();
        Client.Disconnect();
    }

    void Connect()
    {
        Client.Connect();
        Client.Start();
        // A failed ASSERT leaves just this function, not the test that called it. The same holds
        // in LogOn and EnterRoom.
        ASSERT_TRUE(Server.WaitForClient());
    }

    // Connects and logs on, then forgets the logon's frames, events and lines.
    void LogOn(const std::string& name = "bob", uint8_t kind = akMember)
    {
        // An open connection is reused, so a test can log on again under another name.
        if (!Client.IsConnected())
            Connect();
        Client.Logon(name, "secret", kind);
        ASSERT_TRUE(Client.LoggedOn());
        Server.Forget();
        Clear();
    }

    // Logs on and enters room as the server reports it: the list, the own join, the room's users
    // (bob and carl).
    void EnterRoom(int32_t room = RoomA, const std::string& name = "bob", uint8_t kind = akMember)
    {
        LogOn(name, kind);
        Deliver(Frame(scRoomsList, WriteRecord(TwoRooms())));
        // The own user id in the frame is what makes this the client's own join rather than
        // another user's.
        Deliver(Frame(scUserJoined, {}, room, Client.MyUserId()));
        TUsersList users;
        users.Users = { RoomUser(Client.MyUserId(), name), RoomUser(20, "carl") };
        Deliver(Frame(scUsersList, WriteRecord(users), room));
        ASSERT_EQ(Client.CurrentRoomId(), room);
        Clear();
    }

    // Runs the engine until the server has answered everything sent so far and the answers are
    // dispatched; returns the frames the server received meanwhile, without the sync frame.
    std::vector<TOruCommand> Sync()
    {
        // A new number for each call, so the answer to an earlier sync cannot end this wait.
        const int32_t marker = ++FSyncs;
        auto command = std::make_unique<TOruCommand>(Frame(SyncCode, {}, 0, 0, 0, marker));
        command->Stamp();
        Client.SendCommand(std::move(command));
        EXPECT_TRUE(Eventually([&] {
            Client.tmMainTimer();
            return FSynced == marker;
        })) << "the sync frame came back";
        std::vector<TOruCommand> frames;
        for (const auto& f : Server.Frames())
            if (f.Code() != SyncCode)
                frames.push_back(f);
        Server.Forget();
        return frames;
    }

    // Sends a frame from the server and runs the engine until it is dispatched.
    void Deliver(const TOruCommand& frame)
    {
        // The wait ends at the first dispatch after this count, whichever frame it was. Call Sync
        // first if answers are still due.
        const size_t before = FDispatched;
        Server.SendFrame(frame);
        EXPECT_TRUE(Eventually([&] {
            Client.tmMainTimer();
            return FDispatched > before;
        })) << "the frame was dispatched";
    }

    // Leaves the frames held by the server alone; LogOn and Sync drop those.
    void Clear()
    {
        Events.clear();
        Messages.clear();
    }

    // Waits a little for the reader to bring something, then ticks once: the blocking waits of logon
    // and logout run the engine through this.
    void PumpOnce()
    {
        const double confirmed = Client.LastConfirmed();
        // The result is ignored on purpose: after a timeout the tick still has to run, so that the
        // engine can notice its own time limits.
        Eventually([&] { return Client.ReceivedCount() > 0 || Client.LastConfirmed() != confirmed; }, 50);
        Client.tmMainTimer();
    }

    // Declared before FClockScope, which takes its address, and so destroyed after it.
    TManualClock FakeClock;

private:
    TClockScope FClockScope { &FakeClock };
    int32_t FSyncs = 0;
    int32_t FSynced = 0;
    size_t FDispatched = 0;

protected:
    // Declared before Client, so the profile exists for the client's whole life. Game likewise
    // outlives Server, whose responder calls it.
    TTempStore Store;
    TFakeGame Game;
    TLoopbackServer Server;
    TOruClient Client;
    // Events and Messages are separate lists, so the order between a line and an event is not
    // recorded.
    std::vector<std::string> Events;
    std::vector<TMessageEvent> Messages;
};

} // namespace oru::test
