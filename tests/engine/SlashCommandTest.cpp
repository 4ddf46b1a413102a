/*
 * Types lines into ParseInput and checks both the frames that reach the server and what the user
 * is shown. Nearly all of it is data: a SlashCase gives a starting situation, the input and the
 * expected texts, and one parameterised test runs it. That test prepares the session, parses the
 * lines, and calls Sync before reading Messages and Events, because Sync also dispatches the
 * server's answers. Describe turns each frame into text for the comparison. Two further tests
 * cover the help text and the storing of buddies.
 */
#include "tests/engine/SessionFixture.h"

#include "profile/IniFile.h"

#include <sstream>

using namespace oru;
using namespace oru::test;

namespace {

// InRoom is the member bob in RoomA, and Outside is bob logged on with a rooms list but in no
// room. Admin and Guest enter RoomA as "root" and as the guest "gus".
enum class TSetup { InRoom, Outside, Admin, Guest };

struct SlashCase {
    const char* name;
    TSetup setup;
    // Parsed one after another in the same session, so later lines see the effect of earlier ones,
    // as when "/ignore" lists the names just added.
    std::vector<std::string> input;
    std::vector<std::string> frames; // Describe() of each frame sent
    std::vector<std::string> lines; // "kind: text" of each line shown, then "event: Name" of other events
};

void PrintTo(const SlashCase& c, std::ostream* os)
{
    *os << c.name;
}

// Writes the code name and room of every frame, then the fields that matter for its code. A code
// without a case of its own ends after the room, as in "csLeave room=3".
std::string Describe(const TOruCommand& f)
{
    std::ostringstream os;
    os << CsCodeName(f.Code()) << " room=" << f.RoomId();
    switch (f.Code()) {
    case csChat: {
        const auto chat = ReadRecord<TChatPayload>(f);
        os << " kind=" << int(f.Param()) << " to=" << chat->Recipient << " text=" << chat->Text;
        break;
    }
    // The kind travels in the frame's parameter, the delay in its value and the message in the
    // record: "/restart 10  back soon" becomes "kind=0 delay=10 text=back soon".
    case csServerControl:
        os << " kind=" << int(f.Param()) << " delay=" << f.Value()
           << " text=" << ReadRecord<TRequestText>(f)->Text;
        break;
    case csAway:
        os << " away=" << int(f.Param());
        break;
    // These requests share one record type, with the user name in its text field.
    case csWhois:
    case csWhereIs:
    case csIpRequest:
    case csKick:
    case csBan:
    case csKickBan:
    case csUnban:
        os << " name=" << ReadRecord<TRequestText>(f)->Text;
        break;
    default:
        break;
    }
    return os.str();
}

// Adds the parameter through WithParamInterface because SessionTest is already a test class.
// SessionTest stays free of parameters, so the plain tests at the end can use it directly.
class SlashLines : public SessionTest, public ::testing::WithParamInterface<SlashCase> { };

TEST_P(SlashLines, FramesSentAndLinesShown)
{
    const SlashCase& c = GetParam();
    switch (c.setup) {
    case TSetup::InRoom:
        EnterRoom(RoomA);
        break;
    case TSetup::Outside:
        LogOn();
        // The rooms list is needed even outside a room, since "/join" looks up a room by its name.
        Deliver(Frame(scRoomsList, WriteRecord(TwoRooms())));
        break;
    case TSetup::Admin:
        EnterRoom(RoomA, "root");
        break;
    case TSetup::Guest:
        EnterRoom(RoomA, "gus", akGuest);
        break;
    }
    // Gives "/r" and "/reply" someone to answer: dora becomes the last private sender in every
    // case. The Clear after it removes the line this message shows.
    Deliver(Frame(scChat, WriteRecord(TChatPayload { "dora", "bob", "psst" }), RoomA, 30, mkPrivate));
    Clear();
    // The current room is asked for anew with each line, so input after a join or leave counts as
    // typed in the new place.
    for (const auto& line : c.input)
        Client.ParseInput(line, Client.CurrentRoomId());
    std::vector<std::string> frames;
    for (const auto& f : Sync())
        frames.push_back(Describe(f));
    EXPECT_EQ(frames, c.frames);
    std::vector<std::string> lines;
    for (const auto& m : Messages) {
        lines.push_back(std::to_string(m.Kind) + ": " + m.Text);
        EXPECT_EQ(m.Sender, "parser");
        // A line is expected to be stored exactly when the user is in a room, as there is no room
        // log outside one.
        EXPECT_EQ(m.Stored, Client.CurrentRoom() != nullptr);
    }
    // Events are appended after all lines, so an expected list has its "event:" entries last,
    // whatever happened first.
    for (const auto& e : Events)
        lines.push_back("event: " + e);
    EXPECT_EQ(lines, c.lines);
}

using S = TSetup;
using V = std::vector<std::string>;

// In these cases kind 1 is a public line, 2 a private one, 4 "/me" and 7 a broadcast, which goes
// out with room -1 even from inside a room. Text keeps its inner blanks: "Ann two  words" gives
// the recipient Ann and "two  words". "/msg" without a name is still sent, with both fields empty.
INSTANTIATE_TEST_SUITE_P(Chat, SlashLines,
    ::testing::Values(SlashCase { "PublicLineKeepsItsBlanks", S::InRoom, { "  hello  there " },
                          { "csChat room=3 kind=1 to= text=  hello  there " }, {} },
        SlashCase { "BlankLineSendsNothing", S::InRoom, { " \t " }, {}, {} },
        SlashCase { "MsgInCapitals", S::InRoom, { "/MSG Ann two  words" },
            { "csChat room=3 kind=2 to=Ann text=two  words" }, {} },
        SlashCase { "MsgWithoutName", S::InRoom, { "/msg" }, { "csChat room=3 kind=2 to= text=" }, {} },
        SlashCase { "Broadcast", S::InRoom, { "/broadcast all of you" },
            { "csChat room=-1 kind=7 to= text=all of you" }, {} },
        SlashCase { "ReplyToLastPrivateSender", S::InRoom, { "/r thanks", "/reply again" },
            { "csChat room=3 kind=2 to=dora text=thanks", "csChat room=3 kind=2 to=dora text=again" }, {} },
        SlashCase { "Me", S::InRoom, { "/me waves" }, { "csChat room=3 kind=4 to= text=waves" }, {} },
        SlashCase { "PublicOutsideGoesToNoRoom", S::Outside, { "anyone?" },
            { "csChat room=-1 kind=1 to= text=anyone?" }, {} }));

// "/whois" takes the first word as the name and drops the rest. A delay may be left out, which
// gives 45, or be written in hex, so "$1E" is 30. A word, a fraction or 99999999999, which does
// not fit in 32 bits, gives an error line and sends nothing. The kick and ban requests are sent
// for an ordinary member too, without a check in the client.
INSTANTIATE_TEST_SUITE_P(Requests, SlashLines,
    ::testing::Values(
        SlashCase { "Whois", S::InRoom, { "/whois Dora extra" }, { "csWhois room=3 name=Dora" }, {} },
        SlashCase { "WhereAndWhereis", S::Outside, { "/where dora", "/whereis ann" },
            { "csWhereIs room=-1 name=dora", "csWhereIs room=-1 name=ann" }, {} },
        SlashCase { "AdminNameRequestsGoForAnyone", S::InRoom,
            { "/ip a", "/kick b", "/ban c", "/kban d", "/unban e" },
            { "csIpRequest room=3 name=a", "csKick room=3 name=b", "csBan room=3 name=c",
                "csKickBan room=3 name=d", "csUnban room=3 name=e" },
            {} },
        SlashCase { "ReportDoesNothing", S::InRoom, { "/report dora" }, {}, {} },
        SlashCase { "ShutdownDefaultDelay", S::InRoom, { "/shutdown" },
            { "csServerControl room=-1 kind=1 delay=45 text=" }, {} },
        SlashCase { "RestartDelayAndMessage", S::InRoom, { "/restart 10  back soon" },
            { "csServerControl room=-1 kind=0 delay=10 text=back soon" }, {} },
        SlashCase { "RebootHexDelay", S::InRoom, { "/reboot $1E" },
            { "csServerControl room=-1 kind=2 delay=30 text=" }, {} },
        SlashCase { "RestartBadDelay", S::InRoom, { "/restart soon please" }, {},
            { "5: [E] incorrect restart time specified: soon" } },
        SlashCase { "ShutdownBadDelay", S::InRoom, { "/shutdown 1.5" }, {},
            { "5: [E] incorrect shutdown time specified: 1.5" } },
        SlashCase { "RebootBadDelay", S::InRoom, { "/reboot 99999999999" }, {},
            { "5: [E] incorrect reboot time specified: 99999999999" } },
        SlashCase { "UptimeBootall", S::InRoom, { "/uptime", "/bootall" },
            { "csUptime room=3", "csBootAll room=3" }, {} },
        SlashCase { "AwayBack", S::InRoom, { "/away", "/back" },
            { "csAway room=3 away=1", "csAway room=3 away=0" }, {} }));

// A room name runs to the end of the line, with outer blanks and case ignored, so "  quiet CORNER
// " finds room 4. The room is looked up before the current one is left: an unknown name sends no
// csLeave, and naming the current room does nothing at all. An unknown command is quoted back in
// lower case.
INSTANTIATE_TEST_SUITE_P(Rooms, SlashLines,
    ::testing::Values(
        SlashCase { "JoinIgnoresCaseAndLeavesFirst", S::InRoom, { "/join   quiet CORNER  " },
            { "csLeave room=3", "csJoin room=4" }, { "event: RoomLeft 3", "event: RoomJoined 4" } },
        SlashCase { "JoinFromOutside", S::Outside, { "/join main hall" }, { "csJoin room=3" },
            { "event: RoomJoined 3" } },
        SlashCase { "JoinUnknownRoom", S::InRoom, { "/join Nowhere Land" }, {},
            { "5: [E] Can't join to non-existent room \"Nowhere Land\"" } },
        SlashCase { "JoinTheCurrentRoom", S::InRoom, { "/join Main Hall" }, {}, {} },
        SlashCase { "Leave", S::InRoom, { "/leave" }, { "csLeave room=3" }, { "event: RoomLeft 3" } },
        SlashCase { "PartOutside", S::Outside, { "/part" }, {},
            { "5: [E] Can't leave room, because you are not in room" } },
        SlashCase {
            "ClearAndBye", S::InRoom, { "/clear", "/bye" }, {}, { "event: ChatCleared", "event: Exit" } },
        SlashCase { "ClearOutsideDoesNothing", S::Outside, { "/clear" }, {}, {} },
        SlashCase { "UnknownCommand", S::InRoom, { "/Frobnicate now" }, {},
            { "5: [E] \"/frobnicate\" is not a known command. Type \"/?\" for a list of commands." } },
        SlashCase { "SlashAlone", S::Outside, { "/" }, {},
            { "5: [E] \"/\" is not a known command. Type \"/?\" for a list of commands." } }));

// Both lists work without sending a frame. Names are put in lower case, so "Carl" and "CARL" are
// one entry and the second "/ignore" reports it as already there. A command without a name prints
// the list, which is the heading alone when it is empty. A name with a comma is refused as an
// error of kind 5, while the other answers have kind 6.
INSTANTIATE_TEST_SUITE_P(Lists, SlashLines,
    ::testing::Values(SlashCase { "IgnoreThenList", S::InRoom,
                          { "/ignore Carl", "/ignore  CARL", "/ignore dan", "/ignore" }, {},
                          { "6: User carl is ignored.", "6: User carl already ignored.",
                              "6: User dan is ignored.", "6: Current ignore list:", "6: carl", "6: dan" } },
        SlashCase { "IgnoreOff", S::Outside,
            { "/ignore carl", "/ignoreoff Carl", "/ignoreoff carl", "/ignoreoff" }, {},
            { "6: User carl is ignored.", "6: User carl is ignored off.",
                "6: User carl not found in ignored list.", "6: Current ignore list:" } },
        SlashCase { "IgnoreRefusesACommaName", S::InRoom, { "/ignore a,b" }, {},
            { "5: [E] User name \"a,b\" cannot be kept in a list: names must not be empty or hold commas or "
              "control "
              "characters" } },
        SlashCase { "Buddies", S::InRoom, { "/buddy Ann", "/buddy ann", "/buddyoff eve", "/buddy" }, {},
            { "6: User ann successfully added to your buddys list.", "6: User ann is already in buddys list.",
                "6: User eve not found in your buddys list.", "6: Your current buddys list:", "6: ann" } },
        SlashCase { "BuddyoffRemoves", S::InRoom, { "/buddy ann", "/buddyoff ANN" }, {},
            { "6: User ann successfully added to your buddys list.",
                "6: User ann removed from your buddys list." } },
        SlashCase { "GuestsHaveNoBuddies", S::Guest, { "/buddy ann", "/buddyoff" }, {},
            { "6: I'm sorry, but you're freeloading. The buddy application is only available to members",
                "6: I'm sorry, but you're freeloading. The buddy application is only available to "
                "members" } }));

TEST_F(SessionTest, HelpForMembersAndAdministrators)
{
    EnterRoom(RoomA);
    Client.ParseInput("/?", RoomA);
    // The total and the few lines checked below pin the help text, so adding or removing a help
    // line means changing these numbers.
    ASSERT_EQ(Messages.size(), 36u);
    EXPECT_EQ(Messages.front().Text, "Tavrin - version 1.5");
    EXPECT_EQ(Messages[11].Text, "Replaces \"/me\" with your user name and tells the room your message.");
    EXPECT_EQ(Messages.back().Text, "Exit from ORU.");
    Clear();
    Client.ParseInput("/admin", RoomA);
    // For a member "/admin" shows nothing, not even an error line.
    EXPECT_TRUE(Messages.empty());

    // Logs on again over the same connection. The kind is still akMember, so the administrator's
    // help follows from the account "root" and not from the kind asked for.
    Client.Logon("root", "pw", akMember);
    Client.ParseInput("/?", -1);
    // The 36 lines of a member plus 9 for administrators. The extra lines follow the others, so
    // they start at index 36, and "/ADMIN" below prints those 9 alone.
    ASSERT_EQ(Messages.size(), 45u);
    EXPECT_EQ(Messages[36].Text, "/broadcast message");
    EXPECT_EQ(Messages.back().Text, "/bootall");
    Clear();
    Client.ParseInput("/ADMIN", -1);
    EXPECT_EQ(Messages.size(), 9u);
    EXPECT_EQ(Messages[0].Kind, mkInfo);
}

TEST_F(SessionTest, BuddyFromTheSlashCommandIsStoredAtOnce)
{
    EnterRoom(RoomA);
    Client.ParseInput("/buddy Ann", RoomA);
    // Reads the file anew while the client is still running, so the buddy must already be on disk.
    // The key ends in the user's name, the entry is in lower case, and "?" would come back if the
    // key were missing.
    EXPECT_EQ(TIniFile(Store.Path("buddies.ini")).ReadString("MAIN", "buddies_bob", "?"), "ann");
}

} // namespace
