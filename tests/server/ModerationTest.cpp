/*
 * Runs clients against a test server and judges profile changes, kicks, bans, boots and shutdowns
 * by the texts and frames the clients receive. Cases that differ only in input and expected answer
 * are tables for parameterised tests; rules that need several steps, such as a ban and its end,
 * are plain tests. Requests that name a user go through SendName, which fills in the sender's id
 * and room. Within a test the steps build on each other, because a ban or a lost connection
 * affects what the next logon or join may do.
 */
#include "tests/server/ServerFixture.h"

using namespace oru;
using namespace oru::test;

namespace {

// The id is the sender's own; the user a request is aimed at travels by name in the record.
TFields Current(TTestClient& client, int32_t roomId)
{
    return { .RoomId = roomId, .UserId = client.UserId() };
}

// The default room -1 stands for no room, as for server-wide kicks and bans; room bans and their
// lifting pass the room they apply to.
double SendName(TTestClient& client, uint8_t code, const std::string& name, int32_t roomId = -1)
{
    return client.SendRecord(code, Current(client, roomId), TRequestText { name });
}

// Asks the server for the record, so the answer shows what it holds and not what the client sent.
std::optional<TFullUserRecord> Whois(TTestClient& client, const std::string& name)
{
    SendName(client, csWhois, name);
    return client.WaitRecord<TFullUserRecord>(scUserInfo);
}

// ---- profiles

struct ProfileCase {
    const char* name;
    const char* currentPassword;
    // Empty means the password stays as it is.
    const char* newPassword;
    bool saved;
    // Compared only when saved is false.
    const char* refusal;
};

// GoogleTest finds this overload through the namespace of the type, so it must stay beside the
// struct; failures then show the case name instead of raw bytes.
void PrintTo(const ProfileCase& c, std::ostream* os)
{
    *os << c.name;
}

// TServerFixture already brings in the GoogleTest base class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class Profile : public TServerFixture, public ::testing::WithParamInterface<ProfileCase> { };

} // namespace

TEST_P(Profile, SavedOnlyWithTheCurrentPassword)
{
    const ProfileCase& c = GetParam();
    auto alice = Member("Alice");
    // Full name, contact, about and time bias all differ from what the member starts with, so a
    // refused update that still changed one of them would show up below.
    TProfileUpdate update { alice->UserId(), "Alice", "Alice Liddell", "alice@example.org", "Down the hole",
        c.currentPassword, c.newPassword, 120 };
    alice->SendRecord(csProfile, { .UserId = alice->UserId() }, update);
    if (c.saved) {
        EXPECT_TRUE(alice->WaitFor(scProfileSaved));
    } else {
        // Waiting for the refusal first gives the check for a saved reply a point in time: the
        // server has answered by then.
        EXPECT_EQ(alice->WaitServerText(), c.refusal);
        EXPECT_FALSE(alice->Has(scProfileSaved));
    }
    const auto record = Whois(*alice, "Alice");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->FullName, c.saved ? "Alice Liddell" : "");
    EXPECT_EQ(record->ContactInfo, c.saved ? "alice@example.org" : "");
    EXPECT_EQ(record->About, c.saved ? "Down the hole" : "");
    EXPECT_EQ(record->TimeBias, c.saved ? 120 : -60);

    // The stored record and the password survive a new logon.
    const std::string password = c.saved && *c.newPassword ? c.newPassword : Password;
    // The password is now n3wPass only in the case that saved a new one; in the others it is still
    // Password.
    auto again = Connect();
    ASSERT_TRUE(again->Logon(akMember, "Alice", password));
    // The refused try uses the old password after a change and a made-up one otherwise. The next
    // logon on the same connection shows that one failure does not shut the member out.
    EXPECT_FALSE(again->Logon(akMember, "Alice", password == Password ? "other" : Password));
    ASSERT_TRUE(again->Logon(akMember, "Alice", password));
    EXPECT_EQ(Whois(*again, "Alice")->FullName, c.saved ? "Alice Liddell" : "");
    for (const std::string& line : FServer->LogLines()) {
        // An empty string is found at position 0 of every line, so without this condition the
        // check would fail for cases that leave the password empty.
        if (*c.currentPassword) {
            EXPECT_EQ(line.find(c.currentPassword), std::string::npos) << line;
        }
        if (*c.newPassword) {
            EXPECT_EQ(line.find(c.newPassword), std::string::npos) << line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Server, Profile,
    ::testing::Values(ProfileCase { "RightPassword", Password, "", true, "" },
        ProfileCase { "RightPasswordAndANewOne", Password, "n3wPass", true, "" },
        ProfileCase { "WrongPassword", "guessed", "n3wPass", false,
            "Profile not saved: the current password is wrong" },
        ProfileCase { "NoPassword", "", "", false, "Profile not saved: the current password is wrong" }));

namespace {

// ---- refusals

struct RefusalCase {
    const char* name;
    const char* sender; // a member, or a guest when it starts with "Guest"
    // Also selects the room sent with the request: OpenRoom if true, -1 if not.
    bool senderInRoom;
    uint8_t code;
    const char* target;
    // The user id for csProfile and the delay in seconds for csServerControl; other codes ignore
    // it.
    int32_t value;
    const char* text;
};

void PrintTo(const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

class ModerationRefusal : public TServerFixture, public ::testing::WithParamInterface<RefusalCase> { };

} // namespace

TEST_P(ModerationRefusal, AnswersWithAServerText)
{
    const RefusalCase& c = GetParam();
    const bool guest = std::string(c.sender).starts_with("Guest");
    auto sender = guest ? Guest(c.sender) : Member(c.sender);
    auto bob = Member("Bob");
    std::unique_ptr<TTestClient> root;
    // An administrator must be online, and in the room, to be the target of the kick-ban cases.
    // When Root is the sender, a second logon under that name is avoided.
    if (std::string(c.sender) != "Root") {
        root = Member("Root");
        ASSERT_TRUE(root->Join(OpenRoom));
    }
    if (c.senderInRoom) {
        ASSERT_TRUE(sender->Join(OpenRoom));
    }
    // Clears the frames left over from logging on and joining before the request goes out.
    sender->Drain(20);
    const int32_t room = c.senderInRoom ? OpenRoom : -1;
    if (c.code == csProfile) {
        // The correct password is sent so that the refusal can only come from who is asking or
        // whose profile is named.
        TProfileUpdate update { c.value, c.sender, "", "", "", Password, "", 0 };
        sender->SendRecord(csProfile, Current(*sender, room), update);
    } else if (c.code == csServerControl) {
        sender->SendRecord(
            csServerControl, { .RoomId = -1, .Value = c.value, .Param = sckShutdown }, TRequestText { "" });
    } else {
        SendName(*sender, c.code, c.target, room);
    }
    EXPECT_EQ(sender->WaitServerText(), c.text);
    // Whatever was refused, Bob must still be connected; the short wait gives a wrongly executed
    // kick time to arrive.
    EXPECT_FALSE(bob->WaitClosed(30));
}

// KickBanOneself sends "alice" for the sender Alice, so it also checks that names are matched
// without regard to case.
INSTANTIATE_TEST_SUITE_P(Server, ModerationRefusal,
    ::testing::Values(
        RefusalCase { "MemberKick", "Alice", false, csKick, "Bob", 0, "Only administrators may kick users" },
        RefusalCase { "MemberBan", "Alice", false, csBan, "Bob", 0, "Only administrators may ban users" },
        RefusalCase { "MemberBootAll", "Alice", false, csBootAll, "", 0,
            "Only administrators may disconnect everyone" },
        RefusalCase {
            "MemberIp", "Alice", false, csIpRequest, "Bob", 0, "Only administrators may ask for addresses" },
        RefusalCase { "MemberShutdown", "Alice", false, csServerControl, "", 45,
            "Only administrators may restart or shut down the server" },
        RefusalCase { "GuestKickBan", "Guest7", true, csKickBan, "Root", 0,
            "Only members may kick and ban users from a room" },
        RefusalCase { "GuestUnban", "Guest7", true, csUnban, "Bob", 0, "Only members may unban users" },
        RefusalCase {
            "KickBanOutsideAGameRoom", "Alice", false, csKickBan, "Bob", 0, "You are not in a game room" },
        RefusalCase { "KickBanAnAdministrator", "Alice", true, csKickBan, "Root", 0,
            "Administrators cannot be banned" },
        RefusalCase { "KickBanOneself", "Alice", true, csKickBan, "alice", 0, "You cannot ban yourself" },
        RefusalCase {
            "KickBanSomeoneOffline", "Alice", true, csKickBan, "Carol", 0, "User Carol is not online" },
        RefusalCase { "UnbanWhoIsNotBanned", "Alice", true, csUnban, "Bob", 0,
            "Bob is not banned by you from this room" },
        RefusalCase {
            "AdministratorKicksHimself", "Root", false, csKick, "Root", 0, "You cannot kick yourself" },
        RefusalCase {
            "AdministratorKicksNobody", "Root", false, csKick, "Nobody", 0, "User Nobody is not online" },
        RefusalCase {
            "AdministratorBansNobody", "Root", false, csBan, "Nobody", 0, "There is no user named Nobody" },
        RefusalCase { "NegativeDelay", "Root", false, csServerControl, "", -1,
            "The delay must be between 0 and 86400 seconds" },
        RefusalCase { "GuestProfile", "Guest7", false, csProfile, "", 0,
            "Guests cannot change a profile; register a nickname to have one" },
        RefusalCase { "AnotherMembersProfile", "Alice", false, csProfile, "", 2,
            "Profile not saved: you can only change your own profile" }));

// ---- what members and administrators may do

using Moderation = TServerFixture;

// Bans Bob twice, because the ban has two ways to end: first Alice lifts it herself, then it
// lapses when she leaves the room.
TEST_F(Moderation, AMembersRoomBanLastsUntilTheBannerLeaves)
{
    auto alice = Member("Alice");
    auto bob = Member("Bob");
    auto carol = Member("Carol");
    for (auto* c : { alice.get(), bob.get(), carol.get() })
        ASSERT_TRUE(c->Join(OpenRoom));
    SendName(*alice, csKickBan, "bob", OpenRoom);
    EXPECT_EQ(bob->WaitServerText(),
        "You have been kicked and banned from the room Open Table by Alice until they leave it");
    // A room ban does not end the connection; Bob lands in the lobby, room 0.
    EXPECT_TRUE(bob->WaitFor(scUserJoined, 3000, [](const TOruCommand& f) { return f.RoomId() == 0; }));
    // The filter looks at the text as well, since a notice about something else would have the
    // same code and Param.
    const auto notice = carol->WaitFor(scChat, 3000, [](const TOruCommand& f) {
        return f.Param() == mkNotice && ReadRecord<TChatPayload>(f)->Text.find("banned") != std::string::npos;
    });
    ASSERT_TRUE(notice);
    EXPECT_EQ(ReadRecord<TChatPayload>(*notice)->Text, "Bob was kicked and banned from the room by Alice");

    EXPECT_FALSE(bob->Join(OpenRoom));
    EXPECT_EQ(bob->WaitServerText(), "You are banned from the room Open Table until Alice leaves it");
    // Another member's unban does not lift Alice's ban; hers does.
    SendName(*carol, csUnban, "Bob", OpenRoom);
    EXPECT_EQ(carol->WaitServerText(), "Bob is not banned by you from this room");
    SendName(*alice, csUnban, "Bob", OpenRoom);
    EXPECT_EQ(alice->WaitServerText(), "Bob may join the room Open Table again");
    EXPECT_TRUE(bob->Join(OpenRoom));

    SendName(*alice, csKickBan, "Bob", OpenRoom);
    EXPECT_TRUE(bob->WaitServerText().starts_with("You have been kicked and banned"));
    EXPECT_FALSE(bob->Join(OpenRoom));
    alice->Send(csLeave, { .RoomId = OpenRoom });
    // Bob may try again only after the server has handled Alice's leave; her own scUserLeft frame
    // proves that.
    ASSERT_TRUE(alice->WaitFor(
        scUserLeft, 3000, [&](const TOruCommand& f) { return f.UserId() == alice->UserId(); }));
    // Takes the refusal text of the failed join off the line before the next attempt.
    bob->Drain(20);
    EXPECT_TRUE(bob->Join(OpenRoom));
}

// Goes from the mildest measure to the strictest: a kick that allows a new logon, a member's ban
// that survives a restart, and a guest's ban that also hits other guest names.
TEST_F(Moderation, AdministratorsKickBanAndUnban)
{
    auto root = Member("Root");
    auto bob = Member("Bob");
    auto visitor = Guest("Visitor");

    SendName(*root, csKick, "Bob");
    EXPECT_EQ(bob->WaitServerText(), "You have been kicked off the server by Root");
    EXPECT_TRUE(bob->WaitClosed());
    EXPECT_EQ(root->WaitServerText(), "Bob has been kicked off the server");
    bob = Member("Bob"); // a kick is not a ban

    SendName(*root, csBan, "Bob");
    EXPECT_EQ(bob->WaitServerText(), "You have been banned from this server by Root");
    EXPECT_TRUE(bob->WaitClosed());
    EXPECT_EQ(root->WaitServerText(), "Bob is banned from the server");
    // Opens a new connection for each try, as a banned user would, and returns the server's text
    // for comparison.
    const auto refusedLogon = [this](uint8_t kind, const char* name) {
        auto client = Connect();
        client->SendRecord(csLogon, {}, TLogonRequest { kind, name, kind == akGuest ? "" : Password });
        return client->WaitServerText();
    };
    EXPECT_EQ(refusedLogon(akMember, "Bob"), "You are banned from this server");
    // A banned member stays banned after a restart, until an administrator lifts it.
    FServer->Reconfigure([](TServerConfig&) {});
    // The restart ended the earlier connections, so Root has to log on again before lifting the
    // ban.
    root = Member("Root");
    EXPECT_EQ(refusedLogon(akMember, "Bob"), "You are banned from this server");
    SendName(*root, csUnban, "Bob");
    EXPECT_EQ(root->WaitServerText(), "Bob is no longer banned from the server");
    EXPECT_TRUE(Connect()->Logon(akMember, "Bob", Password));

    // A guest is banned by its address.
    visitor = Guest("Visitor");
    SendName(*root, csBan, "Visitor");
    EXPECT_TRUE(visitor->WaitClosed());
    EXPECT_EQ(root->WaitServerText(), "Visitor is banned from the server");
    // Another name is refused because all test clients share one address.
    EXPECT_EQ(refusedLogon(akGuest, "Other"), "You are banned from this server");
    // Visitor is offline by now, so the server has to find the ban by the guest's name.
    SendName(*root, csUnban, "Visitor");
    EXPECT_EQ(root->WaitServerText(), "Visitor is no longer banned from the server");
    EXPECT_TRUE(Connect()->Logon(akGuest, "Other", ""));
}

TEST_F(Moderation, AddressesUptimeAndBootAll)
{
    auto root = Member("Root");
    auto alice = Member("Alice");
    auto visitor = Guest("Visitor");

    SendName(*root, csIpRequest, "alice");
    const auto ip = root->WaitRecord<TIpReply>(scIpReply);
    ASSERT_TRUE(ip);
    // The request said "alice"; the reply carries the name as registered.
    EXPECT_EQ(ip->UserName, "Alice");
    EXPECT_EQ(ip->UserId, alice->UserId());
    EXPECT_EQ(ip->Address, "127.0.0.1");

    alice->Send(csUptime, { .RoomId = -1 });
    // The prefix stops before the last digit, so the test passes for any uptime below ten seconds.
    EXPECT_TRUE(alice->WaitServerText().starts_with("Server uptime: 0 days, 00:00:0"));

    root->Send(csBootAll, { .RoomId = -1 });
    for (auto* c : { alice.get(), visitor.get() }) {
        EXPECT_EQ(c->WaitServerText(), "The server administrator has disconnected everyone");
        EXPECT_TRUE(c->WaitClosed());
    }
    // Alice and the visitor make two; the administrator who asked is neither counted nor
    // disconnected.
    EXPECT_EQ(root->WaitServerText(), "2 users disconnected");
    EXPECT_FALSE(root->WaitClosed(30));
}

struct ControlCase {
    const char* name;
    uint8_t kind;
    const char* message;
    // The message follows after a colon; when it is empty, the colon is dropped too.
    const char* announcement;
    bool restart;
};

void PrintTo(const ControlCase& c, std::ostream* os)
{
    *os << c.name;
}

class ServerControl : public TServerFixture, public ::testing::WithParamInterface<ControlCase> { };

TEST_P(ServerControl, AnnouncesToEveryoneThenStops)
{
    const ControlCase& c = GetParam();
    auto root = Member("Root");
    auto alice = Member("Alice");
    // Alice is in a game room and the other two are in the lobby, so the broadcast has to reach
    // both.
    ASSERT_TRUE(alice->Join(OpenRoom));
    auto visitor = Guest("Visitor");
    root->SendRecord(
        csServerControl, { .RoomId = -1, .Value = 1, .Param = c.kind }, TRequestText { c.message });
    for (auto* client : { root.get(), alice.get(), visitor.get() }) {
        const auto chat = client->WaitChat(mkBroadcast);
        ASSERT_TRUE(chat);
        EXPECT_EQ(chat->Sender, "ORU server");
        EXPECT_EQ(chat->Text, c.announcement);
    }
    // Half a second is well inside the delay, so a server that stopped at once would be noticed
    // here.
    EXPECT_FALSE(alice->WaitClosed(500)); // the delay is a second
    for (auto* client : { root.get(), alice.get(), visitor.get() }) {
        EXPECT_EQ(client->WaitServerText(2000),
            c.restart ? "The server is restarting" : "The server is shutting down");
        EXPECT_TRUE(client->WaitClosed());
    }
    // RestartRequested is read only after the server has ended, when its answer is final.
    FServer->WaitEnded();
    EXPECT_EQ(FServer->Server().RestartRequested(), c.restart);
}

// Reboot expects the same announcement and restart flag as Restart.
INSTANTIATE_TEST_SUITE_P(Server, ServerControl,
    ::testing::Values(ControlCase { "Shutdown", sckShutdown, "Maintenance",
                          "The server will shut down in 1 second: Maintenance", false },
        ControlCase { "Restart", sckRestart, "", "The server will restart in 1 second", true },
        ControlCase {
            "RebootRestartsTheServerOnly", sckReboot, "", "The server will restart in 1 second", true }));
