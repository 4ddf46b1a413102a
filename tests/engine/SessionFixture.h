#pragma once

// A logged-on engine against the loopback test server, which plays a small game server: it answers
// logon, room list, join, leave and user-list requests the way a game server does.

#include "engine/OruClient.h"
#include "profile/UserProfile.h"
#include "protocol/Clock.h"
#include "protocol/Codes.h"
#include "protocol/Records.h"
#include "tests/support/LoopbackServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace oru::test {

constexpr int32_t OwnId = 7;
constexpr int32_t RoomA = 3;
constexpr int32_t RoomB = 4;
// A client frame the fake server answers with the same code and Value: once the answer has been
// dispatched, everything sent before it has been answered and dispatched too.
constexpr uint8_t SyncCode = 99;

inline bool Eventually(const std::function<bool()>& condition, int limitMs = 10000)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

inline TOruCommand Frame(uint8_t code, const std::vector<uint8_t>& payload = {}, int32_t roomId = 0,
    int32_t userId = 0, uint8_t param = 0, int32_t value = 0, double stamp = 46000.25)
{
    TOruCommand frame = TLoopbackServer::MakeFrame(code, payload, stamp);
    TOruCommandHeader h = frame.Header();
    h.RoomId = roomId;
    h.UserId = userId;
    h.Param = param;
    h.Value = value;
    frame.SetHeader(h, false);
    return frame;
}

inline TRoomsList TwoRooms()
{
    TRoomsList list;
    for (auto [id, name] : { std::pair { RoomA, "Main Hall" }, std::pair { RoomB, "Quiet Corner" } }) {
        TListedRoom room;
        room.Info.RoomId = id;
        room.Info.Name = name;
        room.Info.Description = std::string("About ") + name;
        room.Info.MaxUsers = 12;
        room.Info.Cleanness = 1;
        room.State.UserCount = 2;
        list.Rooms.push_back(room);
    }
    return list;
}

inline TRoomUser RoomUser(int32_t id, const std::string& name)
{
    TRoomUser u;
    u.UserId = id;
    u.UserName = name;
    u.RankAbbrev = "N";
    u.AccountKind = 1;
    return u;
}

// One OnMessage call.
struct TMessageEvent {
    uint8_t Kind = 0;
    bool Stored = false;
    std::string Text, Sender, Display;
    int32_t Room = 0;
    bool operator==(const TMessageEvent&) const = default;
};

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
        char pattern[] = "/tmp/oru-session-XXXXXX";
        FFolder = mkdtemp(pattern);
        UserProfile = std::make_unique<TUserProfile>();
        UserProfile->StoreFolder = FFolder + "/";
    }
    ~TTempStore()
    {
        UserProfile.reset();
        std::error_code ec;
        std::filesystem::remove_all(FFolder, ec);
    }
    std::string Path(const char* file) const { return FFolder + "/" + file; }

private:
    std::string FFolder;
};

class SessionTest : public ::testing::Test {
protected:
    SessionTest()
        : FPreviousClock(SetClock(&FakeClock))
    {
        Server.SetResponder([this](const TOruCommand& frame) { return Answer(frame); });
        Client.SetServerHost("127.0.0.1");
        Client.SetServerPort(Server.Port());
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
        Client.Stop();
        Client.Disconnect();
        SetClock(FPreviousClock);
    }

    void Connect()
    {
        Client.Connect();
        Client.Start();
        ASSERT_TRUE(Server.WaitForClient());
    }

    // Connects and logs on, then forgets the logon's frames, events and lines.
    void LogOn(const std::string& name = "bob", uint8_t kind = akMember)
    {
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
        const size_t before = FDispatched;
        Server.SendFrame(frame);
        EXPECT_TRUE(Eventually([&] {
            Client.tmMainTimer();
            return FDispatched > before;
        })) << "the frame was dispatched";
    }

    void Clear()
    {
        Events.clear();
        Messages.clear();
    }

    // What the fake server answers.
    std::vector<TOruCommand> Answer(const TOruCommand& frame)
    {
        switch (frame.Code()) {
        case csLogon: {
            const auto request = ReadRecord<TLogonRequest>(frame);
            if (!request || request->UserName == "silent")
                return {};
            if (request->UserName == "refused") {
                TNoticeText text { "Wrong password" };
                return { Frame(scServerText, WriteRecord(text)) };
            }
            TLogonReply reply;
            reply.UserId = request->UserName == "ann" ? OwnId + 1 : OwnId;
            reply.AccountKind = request->UserName == "root" ? uint8_t(akAdministrator) : request->AccountKind;
            reply.UserName = request->UserName;
            reply.RankName = "Newbie";
            reply.ServerBias = ServerBias;
            reply.WelcomeText = "Welcome!";
            return { Frame(scLogonReply, WriteRecord(reply)) };
        }
        case csRoomsRequest:
            return { Frame(scRoomsList, WriteRecord(TwoRooms())) };
        case csJoin:
            return { Frame(scUserJoined, {}, frame.RoomId(), OwnIdOf(frame)) };
        case csLeave:
            return { Frame(scUserLeft, {}, frame.RoomId(), OwnIdOf(frame)) };
        case csUsersRequest: {
            TUsersList list;
            list.Users = { RoomUser(OwnId, "bob"), RoomUser(20, "carl") };
            return { Frame(scUsersList, WriteRecord(list), frame.RoomId()) };
        }
        case SyncCode:
            return { Frame(SyncCode, {}, 0, 0, 0, frame.Value()) };
        default:
            return {};
        }
    }

    // The join and leave requests carry user id 0; the fake server knows its one client.
    int32_t OwnIdOf(const TOruCommand&) const { return JoinedId; }

    // Waits a little for the reader to bring something, then ticks once: the blocking waits of logon
    // and logout run the engine through this.
    void PumpOnce()
    {
        const double confirmed = Client.LastConfirmed();
        Eventually([&] { return Client.ReceivedCount() > 0 || Client.LastConfirmed() != confirmed; }, 50);
        Client.tmMainTimer();
    }

    TManualClock FakeClock;

private:
    IClock* FPreviousClock;
    int32_t FSyncs = 0;
    int32_t FSynced = 0;
    size_t FDispatched = 0;

protected:
    TTempStore Store;
    TLoopbackServer Server;
    TOruClient Client;
    int32_t ServerBias = 0;
    int32_t JoinedId = OwnId;
    std::vector<std::string> Events;
    std::vector<TMessageEvent> Messages;
};

} // namespace oru::test
