// Every logged-on user who is in no game room is in the lobby, room 0.
#include "tests/server/ServerFixture.h"

#include <algorithm>

using namespace oru;
using namespace oru::test;

namespace {

using Lobby = TServerFixture;

// A filter for the frames about this user in this room.
auto About(const TTestClient& user, int32_t roomId)
{
    return
        [&user, roomId](const TOruCommand& f) { return f.RoomId() == roomId && f.UserId() == user.UserId(); };
}

std::vector<std::string> Names(const TUsersList& list)
{
    std::vector<std::string> names;
    for (const TRoomUser& u : list.Users)
        names.push_back(u.UserName);
    return names;
}

std::vector<std::string> LobbyUsers(TTestClient& asker)
{
    asker.Send(csUsersRequest, { .RoomId = 0 });
    const auto list = asker.WaitRecord<TUsersList>(scUsersList);
    return list ? Names(*list) : std::vector<std::string> { "(no list)" };
}

// How many frames of these codes arrived until the line went quiet.
int CountOf(TTestClient& client, std::initializer_list<uint8_t> codes)
{
    int n = 0;
    for (const TOruCommand& f : client.Drain(150))
        n += std::find(codes.begin(), codes.end(), f.Code()) != codes.end();
    return n;
}

} // namespace

TEST_F(Lobby, LogonEntersItAndItsUsersSeeTheArrivalWithoutAChatLineOrAGame)
{
    auto alice = Member("Alice");
    auto visitor = Connect();
    visitor->SendRecord(csLogon, {}, TLogonRequest { akGuest, "Visitor", "" });
    const auto own = visitor->WaitFor(scUserJoined);
    ASSERT_TRUE(own);
    // The reply came first, so the client knows its own id when the join arrives.
    const auto reply = visitor->WaitRecord<TLogonReply>(scLogonReply, 0);
    ASSERT_TRUE(reply);
    EXPECT_EQ(own->RoomId(), 0);
    EXPECT_EQ(own->UserId(), reply->UserId);
    const auto entry = ReadRecord<TRoomUser>(*own);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->UserName, "Visitor");
    EXPECT_EQ(entry->AccountKind, akGuest);

    const auto seen = alice->WaitFor(scUserJoined);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->RoomId(), 0);
    EXPECT_EQ(seen->UserId(), reply->UserId);
    EXPECT_EQ(LobbyUsers(*visitor), (std::vector<std::string> { "Alice", "Visitor" }));

    // Two users are enough for a game in a game room, but the lobby never runs one.
    for (TTestClient* c : { alice.get(), visitor.get() }) {
        const auto frames = c->Drain(300);
        for (const TOruCommand& f : frames)
            EXPECT_TRUE(f.Code() != scChat && f.Code() != scRoomState) << ScCodeName(f.Code());
    }
}

TEST_F(Lobby, JoiningARoomLeavesItAndLeavingTheRoomComesBack)
{
    auto alice = Member("Alice");
    auto bob = Member("Bob");
    alice->Drain();

    ASSERT_TRUE(bob->Join(OpenRoom));
    // Bob's exit from the lobby came before his arrival in the room.
    EXPECT_TRUE(bob->WaitFor(scUserLeft, 0, About(*bob, 0)));
    EXPECT_TRUE(alice->WaitFor(scUserLeft, 3000, About(*bob, 0)));
    EXPECT_EQ(LobbyUsers(*alice), (std::vector<std::string> { "Alice" }));

    // Public lines stay in their room, both ways.
    bob->Drain();
    bob->SendRecord(
        csChat, { .RoomId = OpenRoom, .Param = mkPublic }, TChatPayload { "Bob", "", "in the room" });
    EXPECT_EQ(bob->WaitChat(mkPublic)->Text, "in the room");
    alice->SendRecord(
        csChat, { .RoomId = 0, .Param = mkPublic }, TChatPayload { "Alice", "", "in the lobby" });
    EXPECT_EQ(alice->WaitChat(mkPublic)->Text, "in the lobby");
    EXPECT_EQ(CountOf(*alice, { scChat }), 0);
    EXPECT_EQ(CountOf(*bob, { scChat }), 0);

    bob->Send(csLeave, { .RoomId = OpenRoom });
    ASSERT_TRUE(bob->WaitFor(scUserJoined, 3000, About(*bob, 0)));
    EXPECT_TRUE(bob->WaitFor(scUserLeft, 0, About(*bob, OpenRoom)));
    const auto back = alice->WaitFor(scUserJoined, 3000, About(*bob, 0));
    ASSERT_TRUE(back);
    EXPECT_EQ(ReadRecord<TRoomUser>(*back)->UserName, "Bob");
    EXPECT_EQ(LobbyUsers(*bob), (std::vector<std::string> { "Alice", "Bob" }));
    bob->SendRecord(csChat, { .RoomId = 0, .Param = mkPublic }, TChatPayload { "Bob", "", "back" });
    EXPECT_EQ(alice->WaitChat(mkPublic)->Text, "back");
}

TEST_F(Lobby, LeavingItOnTheWayToARoomEndsInThatRoomOnly)
{
    auto alice = Member("Alice");
    auto bob = Member("Bob");
    alice->Drain();

    // The client leaves the lobby and joins at once, without waiting for the answer.
    bob->Send(csLeave, { .RoomId = 0 });
    bob->Send(csJoin, { .RoomId = OpenRoom });
    ASSERT_TRUE(bob->WaitFor(scUserJoined, 3000, About(*bob, OpenRoom)));
    EXPECT_TRUE(bob->WaitFor(scUserLeft, 0, About(*bob, 0)));
    EXPECT_EQ(CountOf(*bob, { scUserJoined, scUserLeft }), 0);
    EXPECT_TRUE(alice->WaitFor(scUserLeft, 3000, About(*bob, 0)));
    EXPECT_EQ(CountOf(*alice, { scUserJoined }), 0);

    // Out of every room a public line has nowhere to go.
    alice->Send(csLeave, { .RoomId = 0 });
    ASSERT_TRUE(alice->WaitFor(scUserLeft, 3000, About(*alice, 0)));
    alice->SendRecord(csChat, { .RoomId = 0, .Param = mkPublic }, TChatPayload { "Alice", "", "anyone?" });
    EXPECT_EQ(alice->WaitServerText(), "You are not in a room");
    EXPECT_TRUE(alice->Join(0));
}

TEST_F(Lobby, LoggingOffOrDroppingTheLineLeavesIt)
{
    for (const bool logout : { true, false }) {
        SCOPED_TRACE(logout ? "logout" : "disconnect");
        auto bob = Member("Bob");
        auto alice = Member("Alice");
        bob->Drain();
        const int32_t aliceId = alice->UserId();
        if (logout)
            alice->Send(csLogout);
        else
            alice.reset();
        EXPECT_TRUE(bob->WaitFor(scUserLeft, 3000,
            [&](const TOruCommand& f) { return f.RoomId() == 0 && f.UserId() == aliceId; }));
        EXPECT_EQ(LobbyUsers(*bob), (std::vector<std::string> { "Bob" }));
    }
}

// Many askers get the same list; an answer never shows the room as it was before a change.
TEST_F(Lobby, EveryAnswerToAUsersRequestShowsTheLatestStatusArrivalsAndDepartures)
{
    auto alice = Member("Alice");
    auto bob = Guest("Visitor");
    const auto statusOf = [&](TTestClient& asker, const TTestClient& user) {
        asker.Send(csUsersRequest, { .RoomId = 0 });
        const auto list = asker.WaitRecord<TUsersList>(scUsersList);
        if (!list)
            return -1;
        for (const TRoomUser& u : list->Users)
            if (u.UserId == user.UserId())
                return static_cast<int>(u.Status);
        return -2; // not listed
    };
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(statusOf(*alice, *bob), 0);
        EXPECT_EQ(statusOf(*bob, *bob), 0);
    }
    bob->Send(csAway, { .RoomId = 0, .Param = 1 });
    ASSERT_TRUE(alice->WaitFor(scUserStatus));
    EXPECT_EQ(statusOf(*alice, *bob), 1);
    bob->Send(csAway, { .RoomId = 0, .Param = 0 });
    ASSERT_TRUE(alice->WaitFor(scUserStatus));
    EXPECT_EQ(statusOf(*alice, *bob), 0);

    auto carol = Guest("Walker");
    EXPECT_EQ(statusOf(*alice, *carol), 0);
    ASSERT_TRUE(carol->Join(OpenRoom));
    EXPECT_EQ(statusOf(*alice, *carol), -2);
    EXPECT_EQ(LobbyUsers(*bob), (std::vector<std::string> { "Alice", "Visitor" }));
}
