/*
 * Checks logging on, rooms, user lookups and chat through real clients talking to the fixture's
 * server. Logon and chat rules are tables of cases, one test per row with a fresh server; the
 * other tests are scenarios in which one client acts and the same or another client watches.
 * Replies arrive asynchronously, so the tests wait for each expected frame, and a short wait that
 * ends empty stands for nothing having been sent. Users start in the lobby, room 0, before they
 * join another room.
 */
#include "base/Clock.h"
#include "tests/server/ServerFixture.h"

using namespace oru;
using namespace oru::test;

namespace {

// One logon attempt and its expected outcome. Refused rows stop at accepted, which leaves the
// remaining fields null and zero; the test returns before reading them.
struct LogonCase {
    const char* name;
    uint8_t kind;
    const char* user;
    const char* password;
    bool accepted;
    const char* assignedName; // for accepted logons
    uint8_t replyKind;
};

// GoogleTest finds this through the namespace of LogonCase and prints the row's name in failures,
// where it would otherwise dump the struct's bytes.
void PrintTo(const LogonCase& c, std::ostream* os)
{
    *os << c.name;
}

class Logon : public TServerFixture, public ::testing::WithParamInterface<LogonCase> { };

} // namespace

TEST_P(Logon, RepliesOrRefuses)
{
    const LogonCase& c = GetParam();
    auto client = Connect();
    const auto reply = client->Logon(c.kind, c.user, c.password);
    ASSERT_EQ(reply.has_value(), c.accepted);
    if (!c.accepted) {
        EXPECT_FALSE(client->Has(scLogonReply));
        return;
    }
    EXPECT_EQ(reply->UserName, c.assignedName);
    EXPECT_EQ(reply->AccountKind, c.replyKind);
    EXPECT_EQ(reply->WelcomeText, "Hello from the test server");
    // Server and test share one process and so one time zone, which makes the two biases
    // comparable.
    EXPECT_EQ(reply->ServerBias, LocalTimeBias());
    if (c.replyKind == akGuest) {
        EXPECT_EQ(reply->RankName, "Freeloader");
        EXPECT_EQ(reply->RankAbbrev, "Freeload"); // the field holds 8 characters
    } else {
        EXPECT_EQ(reply->RankName, "Newbie");
        EXPECT_GT(reply->Registered, 40000.0);
        // The members have never logged on: the first logon is its own last logon.
        EXPECT_GE(reply->LastLogged, reply->Registered);
        EXPECT_LE(reply->LastLogged, Clock().Now());
    }
}

// The kind asked for and the kind granted can differ: Root logs on as a member and is answered as
// administrator. The three rows expecting Guest1 ask for a member's name, a reserved one and none;
// each gets number 1 because its server is new. The lambda makes the row's name part of the test's
// name, so it must be unique and without spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Server, Logon,
    ::testing::Values(LogonCase { "Member", akMember, "Alice", Password, true, "Alice", akMember },
        LogonCase { "MemberAnyCase", akMember, "aLICE", Password, true, "Alice", akMember },
        LogonCase { "Administrator", akMember, "Root", Password, true, "Root", akAdministrator },
        LogonCase { "WrongPassword", akMember, "Alice", "wrong", false },
        LogonCase { "EmptyPassword", akMember, "Alice", "", false },
        LogonCase { "UnknownMember", akMember, "Nobody", Password, false },
        LogonCase { "GuestFreeName", akGuest, "Visitor", "", true, "Visitor", akGuest },
        LogonCase { "GuestMemberName", akGuest, "alice", "", true, "Guest1", akGuest },
        LogonCase { "GuestReservedName", akGuest, "self", "", true, "Guest1", akGuest },
        LogonCase { "GuestEmptyName", akGuest, "", "", true, "Guest1", akGuest }),
    [](const auto& info) { return std::string(info.param.name); });

using Session = TServerFixture;

TEST_F(Session, WrongPasswordGetsAClearTextAndFailuresAreLimitedPerAccountAndAddress)
{
    auto client = Connect();
    // With the limit of 3 from TestConfig(), three wrong passwords each get the ordinary text; the
    // fourth attempt is refused even though its password is right.
    for (int i = 0; i < FServer->Config().LogonFailuresAllowed; ++i) {
        client->SendRecord(csLogon, {}, TLogonRequest { akMember, "Alice", "wrong" });
        EXPECT_EQ(client->WaitServerText(), "Logon failed: wrong user name or password");
    }
    client->SendRecord(csLogon, {}, TLogonRequest { akMember, "Alice", Password });
    EXPECT_EQ(client->WaitServerText(), "Too many failed logons from your address; try again later");
    EXPECT_FALSE(client->WaitFor(scLogonReply, 200));
    // The last attempt carried the real password, so a log that repeated requests would show it.
    for (const std::string& line : FServer->LogLines())
        EXPECT_EQ(line.find(Password), std::string::npos) << line;
}

TEST_F(Session, GuestsGetNumberedNamesWhenTheirsIsTaken)
{
    // This client stays in scope and so connected, which keeps the name taken; the clash ignores
    // case.
    auto first = Guest("Visitor");
    auto second = Connect();
    EXPECT_EQ(second->Logon(akGuest, "VISITOR", "")->UserName, "Guest1");
    auto third = Connect();
    EXPECT_EQ(third->Logon(akGuest, "Visitor", "")->UserName, "Guest2");
    EXPECT_NE(first->UserId(), second->UserId());
}

TEST_F(Session, SecondLogonOfAMemberTakesOver)
{
    auto first = Member("Alice");
    ASSERT_TRUE(first->Join(OpenRoom));
    auto second = Member("Alice");
    EXPECT_EQ(first->WaitServerText(), "You have logged on from another place");
    EXPECT_TRUE(first->WaitClosed());
    ASSERT_TRUE(second->Join(OpenRoom));
    // The room must hold one Alice: had the old session kept its place, the list would show her
    // twice.
    second->Send(csUsersRequest, { .RoomId = OpenRoom });
    const auto users = second->WaitRecord<TUsersList>(scUsersList);
    ASSERT_TRUE(users);
    ASSERT_EQ(users->Users.size(), 1u);
    EXPECT_EQ(users->Users[0].UserName, "Alice");
}

TEST_F(Session, RoomsListCarriesEveryConfiguredRoomAndItsState)
{
    auto alice = Member("Alice");
    ASSERT_TRUE(alice->Join(TinyRoom));
    alice->Send(csRoomsRequest);
    const auto list = alice->WaitRecord<TRoomsList>(scRoomsList);
    ASSERT_TRUE(list);
    const std::vector<TRoomConfig>& rooms = FServer->Config().Rooms;
    ASSERT_EQ(list->Rooms.size(), rooms.size());
    for (size_t i = 0; i < list->Rooms.size(); ++i) {
        const TRoomRecord& r = list->Rooms[i].Info;
        // Ids follow the configured order from 1, so the room with id 3 sits at index 2, as the
        // count checks below use.
        EXPECT_EQ(r.RoomId, static_cast<int32_t>(i + 1));
        EXPECT_EQ(r.Name, rooms[i].Name);
        EXPECT_EQ(r.Description, rooms[i].Description);
        EXPECT_EQ(r.MaxUsers, rooms[i].MaxUsers);
        EXPECT_EQ(r.Publicity, rooms[i].Publicity);
        EXPECT_EQ(r.Cleanness, rooms[i].Cleanness);
    }
    EXPECT_EQ(list->Rooms[TinyRoom - 1].State.UserCount, 1);
    EXPECT_EQ(list->Rooms[OpenRoom - 1].State.UserCount, 0);
}

TEST_F(Session, JoinAndLeaveAreAnnouncedToTheRoom)
{
    auto alice = Member("Alice");
    auto bob = Member("Bob");
    ASSERT_TRUE(alice->Join(OpenRoom));
    EXPECT_TRUE(alice->WaitPhase(gpIdle)); // the joiner gets the room's state at once
    EXPECT_EQ(alice->WaitChat(mkNotice)->Text, "Joins: Alice");

    ASSERT_TRUE(bob->Join(OpenRoom));
    // The filter passes over join frames of other rooms, so an arrival in the lobby cannot be
    // taken for Bob's entry here.
    const auto joined
        = alice->WaitFor(scUserJoined, 3000, [](const auto& c) { return c.RoomId() == OpenRoom; });
    ASSERT_TRUE(joined);
    EXPECT_EQ(joined->UserId(), bob->UserId());
    EXPECT_EQ(joined->RoomId(), OpenRoom);
    const auto entry = ReadRecord<TRoomUser>(*joined);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->UserName, "Bob");
    EXPECT_EQ(entry->RankAbbrev, "N");
    EXPECT_EQ(entry->AccountKind, akMember);
    EXPECT_EQ(alice->WaitChat(mkNotice)->Text, "Joins: Bob");

    bob->Send(csUsersRequest, { .RoomId = OpenRoom });
    const auto users = bob->WaitRecord<TUsersList>(scUsersList);
    ASSERT_TRUE(users);
    ASSERT_EQ(users->Users.size(), 2u);
    EXPECT_EQ(users->Users[0].UserName, "Alice");
    EXPECT_EQ(users->Users[1].UserName, "Bob");

    bob->Send(csAway, { .RoomId = OpenRoom, .Param = 1 });
    const auto status = alice->WaitRecord<TRoomUser>(scUserStatus);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->UserName, "Bob");
    EXPECT_EQ(status->Status, 1);

    bob->Send(csLeave, { .RoomId = OpenRoom });
    // The leaver gets the frame as well as those who stay. Matching the user id keeps another
    // user's departure from satisfying the wait.
    EXPECT_TRUE(bob->WaitFor(scUserLeft, 3000, [&](const auto& c) { return c.UserId() == bob->UserId(); }));
    EXPECT_TRUE(alice->WaitFor(scUserLeft, 3000, [&](const auto& c) { return c.UserId() == bob->UserId(); }));
    EXPECT_EQ(alice->WaitChat(mkNotice)->Text, "Leave: Bob");
}

TEST_F(Session, RoomsRefuseGuestsWhenMembersOnlyAndEveryoneWhenFull)
{
    auto guest = Guest("Visitor");
    // A refused join leaves the guest able to enter another room, and the guest then fills Tiny,
    // whose limit is 1.
    EXPECT_FALSE(guest->Join(MembersRoom));
    EXPECT_EQ(guest->WaitServerText(), "The room Members Lounge is for members only");
    EXPECT_TRUE(guest->Join(TinyRoom));
    auto alice = Member("Alice");
    EXPECT_TRUE(alice->Join(MembersRoom));
    EXPECT_FALSE(alice->Join(TinyRoom));
    EXPECT_EQ(alice->WaitServerText(), "The room Tiny is full");
}

TEST_F(Session, WhoisAndWhereIs)
{
    auto alice = Member("Alice");
    auto bob = Member("Bob");
    ASSERT_TRUE(bob->Join(OpenRoom));

    // Lookups ignore case, and the reply has the name as registered: bob gives Bob.
    alice->SendRecord(csWhois, {}, TRequestText { "bob" });
    const auto info = alice->WaitRecord<TFullUserRecord>(scUserInfo);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->UserName, "Bob");
    EXPECT_EQ(info->Online, 1);
    EXPECT_EQ(info->TimeBias, -60);
    // A registered user who is offline still has a record, with Online 0; an unknown name gets a
    // text instead.
    alice->SendRecord(csWhois, {}, TRequestText { "Carol" });
    const auto offline = alice->WaitRecord<TFullUserRecord>(scUserInfo);
    ASSERT_TRUE(offline);
    EXPECT_EQ(offline->Online, 0);
    alice->SendRecord(csWhois, {}, TRequestText { "Nobody" });
    EXPECT_EQ(alice->WaitServerText(), "There is no user named Nobody");

    alice->SendRecord(csWhereIs, {}, TRequestText { "BOB" });
    const auto where = alice->WaitRecord<TWhereIsReply>(scWhereIsReply);
    ASSERT_TRUE(where);
    EXPECT_EQ(where->UserName, "Bob");
    EXPECT_EQ(where->Online, 1);
    EXPECT_EQ(where->RoomName, "Open Table");
    alice->SendRecord(csWhereIs, {}, TRequestText { "Carol" });
    EXPECT_EQ(alice->WaitRecord<TWhereIsReply>(scWhereIsReply)->Online, 0);
}

// ---- chat
// --------------------------------------------------------------------------------------------------

namespace {

// One message and who should see it. The recipient is what the sender types, bobRecipient the
// spelling expected on delivery and in the echo: bob goes out as Bob. Rows that deliver nothing
// leave it empty.
struct ChatCase {
    const char* name;
    const char* from; // "Alice" (member) or "Root" (administrator)
    uint8_t kind;
    // 0 is the lobby; the broadcast rows use -1, as they are aimed at no single room.
    int32_t roomId;
    const char* recipient;
    // What Bob, in the lobby, receives; and what the sender gets back.
    bool bobReceives;
    const char* bobRecipient;
    const char* echoSender; // nullptr: no echo
    const char* refusal; // nullptr: no server text
};

void PrintTo(const ChatCase& c, std::ostream* os)
{
    *os << c.name;
}

class Chat : public TServerFixture, public ::testing::WithParamInterface<ChatCase> { };

} // namespace

TEST_P(Chat, ReachesWhoItShouldUnderTheSendersOwnName)
{
    const ChatCase& c = GetParam();
    auto from = Member(c.from);
    auto bob = Member("Bob");
    auto carol = Member("Carol");
    ASSERT_TRUE(carol->Join(OpenRoom));
    // Clears the logon and join traffic, so that the next chat frame each client sees comes from
    // the message under test.
    from->Drain();
    bob->Drain();
    carol->Drain();

    // The sender field lies: the server must put the authenticated name there.
    from->SendRecord(csChat, { .RoomId = c.roomId, .Param = c.kind },
        TChatPayload { "Carol", c.recipient, "hello there" });

    // A message that should arrive may take up to 3000 ms; showing that none comes costs the whole
    // wait, so that is kept to 200 ms.
    const auto atBob = bob->WaitFor(scChat, c.bobReceives ? 3000 : 200);
    ASSERT_EQ(atBob.has_value(), c.bobReceives);
    if (atBob) {
        const auto chat = ReadRecord<TChatPayload>(*atBob);
        EXPECT_EQ(atBob->Param(), c.kind);
        EXPECT_EQ(chat->Sender, c.from);
        EXPECT_EQ(chat->Recipient, c.bobRecipient);
        EXPECT_EQ(chat->Text, "hello there");
        EXPECT_EQ(atBob->UserId(), from->UserId());
    }
    if (c.echoSender) {
        // In a private chat the sender's copy names self instead of the account; public chat,
        // actions and broadcasts come back under the real name.
        const auto echo = from->WaitChat(c.kind);
        ASSERT_TRUE(echo);
        EXPECT_EQ(echo->Sender, c.echoSender);
        EXPECT_EQ(echo->Recipient, c.bobRecipient);
        EXPECT_EQ(echo->Text, "hello there");
    }
    if (c.refusal) {
        EXPECT_EQ(from->WaitServerText(), c.refusal);
    }
    // Carol is in another room: only a broadcast reaches her.
    EXPECT_EQ(carol->WaitFor(scChat, c.kind == mkBroadcast && c.bobReceives ? 3000 : 100).has_value(),
        c.kind == mkBroadcast && c.bobReceives);
}

// Rows with a refusal expect nothing at Bob: an unknown recipient, a member's broadcast and a
// notice, a kind clients may not send.
INSTANTIATE_TEST_SUITE_P(Server, Chat,
    ::testing::Values(ChatCase { "Public", "Alice", mkPublic, 0, "", true, "", "Alice", nullptr },
        ChatCase { "Action", "Alice", mkAction, 0, "", true, "", "Alice", nullptr },
        ChatCase { "PrivateWithSelfEcho", "Alice", mkPrivate, 0, "bob", true, "Bob", "self", nullptr },
        ChatCase { "PrivateNoticeNoEcho", "Alice", mkPrivateNotice, 0, "Bob", true, "Bob", nullptr, nullptr },
        ChatCase { "PrivateToUnknown", "Alice", mkPrivate, 0, "Nobody", false, "", nullptr,
            "User Nobody is not online" },
        ChatCase { "BroadcastByAdministrator", "Root", mkBroadcast, -1, "", true, "", "Root", nullptr },
        ChatCase { "BroadcastByMember", "Alice", mkBroadcast, -1, "", false, "", nullptr,
            "Only administrators may broadcast" },
        ChatCase { "NoticeFromClient", "Alice", mkNotice, 0, "", false, "", nullptr,
            "That kind of message cannot be sent" }),
    [](const auto& info) { return std::string(info.param.name); });
