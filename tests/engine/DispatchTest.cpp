/*
 * Feeds server frames to a client session and checks what comes out: the events and messages
 * raised, and the room model left behind. Most checks are table rows that share one test body: a
 * row picks where the client stands, builds one frame and gives the two strings that Observed and
 * Summary must return. The rows form three suites: frames bound to a room, frames that move the
 * user, and notices. The tests after them cover what one frame and two strings cannot show, namely
 * the log line of a dropped payload, the states of the listed rooms, and the order of the last
 * frames and the disconnection.
 */
#include "tests/engine/SessionFixture.h"

#include <sstream>

using namespace oru;
using namespace oru::test;

namespace {

// Where the client stands against the room the frame names. Current enters RoomA and gets a frame
// for RoomA, Other enters RoomA and gets one for RoomB, and None logs on without entering a room
// and gets one for RoomA.
enum class TWhere { Current, Other, None };

// One row of the table. Both expected strings are compared whole, so a change to the wording or
// separators in Observed or Summary means editing the rows too.
struct DispatchCase {
    const char* name;
    TWhere where;
    // Called by the test body with RoomA or RoomB as chosen by where. Rows whose frame names a
    // fixed room or no room ignore the argument.
    std::function<TOruCommand(int32_t room)> frame;
    const char* observed; // events and message lines, in order
    const char* model; // Summary() afterwards
    // Read only when a room is entered, so it has no effect in a None row. It comes last and has a
    // default, which lets the rows that don't need it leave it out.
    bool withCaptions = false; // the current room has two captions before the frame
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// DispatchCase. Without it a failing row would be printed as raw bytes instead of its name.
void PrintTo(const DispatchCase& c, std::ostream* os)
{
    *os << c.name;
}

// The order counts, because an accepted vote carries an index into this list: 0 gives voted=ann, 1
// gives voted=dora, and 2 is the first index outside it, which changes nothing and raises no
// event.
TCaptionList TwoCaptions()
{
    TCaptionList list;
    for (auto [author, text] : { std::pair { "ann", "Nailed it" }, std::pair { "dora", "Suddenly" } }) {
        TCaptionRecord c;
        // The room does not take its round from the captions: the rows that deliver this list
        // still expect round=0.
        c.RoundId = 17;
        c.AuthorName = author;
        c.Text = text;
        c.Votes = 1;
        list.Captions.push_back(c);
    }
    return list;
}

// Phase and round show in Summary as phase=2 round=17. The time left does not, so the rows say
// nothing about it.
TRoomState PictureState()
{
    TRoomState s;
    s.Phase = gpPicture;
    s.RoundId = 17;
    s.TimeLeft = 60000;
    return s;
}

// Summary prints the winner's name but not the caption, so only the name is checked by the rows.
TRoundWinner Winner()
{
    TRoundWinner w;
    w.WinnerName = "ann";
    w.Caption = "Nailed it";
    return w;
}

// Fixes the last argument of Frame at 17. The vote and caption events end with that number, as in
// "VoteResult 3 1 1 17": room 3, accepted, index 1, then 17.
TOruCommand Room(
    uint8_t code, const std::vector<uint8_t>& payload, int32_t room, int32_t user = 0, uint8_t param = 0)
{
    return Frame(code, payload, room, user, param, 17);
}

// Entering RoomA leaves only bob and carl in it, so a join of dora must lengthen the user list,
// and a status for her concerns someone the room does not hold.
TRoomUser Dora(uint8_t status = 0)
{
    TRoomUser u = RoomUser(30, "dora");
    u.Status = status;
    return u;
}

class Dispatch : public SessionTest, public ::testing::WithParamInterface<DispatchCase> {
protected:
    // Lists all events first and all messages after them. The order within each group is kept, but
    // a row cannot tell whether a message came before or after an event.
    std::string Observed() const
    {
        std::string out;
        for (const auto& e : Events)
            out += (out.empty() ? "" : "; ") + e;
        for (const auto& m : Messages)
            out += (out.empty() ? "" : "; ") + std::string("Message ") + std::to_string(m.Kind) + " "
                + m.Sender + (m.Stored ? " stored " : " ") + std::to_string(m.Room) + " \"" + m.Text + "\"";
        return out;
    }

    // Without a current room the text stops after the room id, as in "rooms=2 room=-1". With one,
    // the details come from the current room and not from the rooms list, which matters when the
    // list is emptied under it.
    std::string Summary()
    {
        std::ostringstream os;
        os << "rooms=" << Client.RoomCount() << " room=" << Client.CurrentRoomId();
        if (const TOruClientRoom* r = Client.CurrentRoom()) {
            os << " users=";
            for (int i = 0; i < r->UserCount(); ++i)
                os << (i ? "," : "") << r->Users(i).UserName << (r->Users(i).Status ? "(away)" : "");
            // The cast prints the phase as a number, so the expected strings hold digits and
            // depend on the numeric values of the phases.
            os << " phase=" << int(r->Phase()) << " round=" << r->RoundId()
               << " captions=" << r->CaptionCount() << " voted=" << r->VotedAuthor()
               << " winner=" << r->WinnerName() << " lines=" << r->MessageCount();
        }
        return os.str();
    }
};

// Sets the scene, clears what that recorded, delivers a single frame and compares both strings.
// The model is checked even where no event is expected, so a frame that changes the room silently
// fails its row.
TEST_P(Dispatch, CurrentOtherOrNoRoom)
{
    const DispatchCase& c = GetParam();
    if (c.where == TWhere::None) {
        LogOn();
        // The rooms list is still needed without entering a room: it gives the two rooms of the
        // expected text, and a join is followed only for a known room.
        Deliver(Frame(scRoomsList, WriteRecord(TwoRooms())));
    } else {
        EnterRoom(RoomA);
        if (c.withCaptions)
            Deliver(Room(scVotingCaptions, WriteRecord(TwoCaptions()), RoomA));
    }
    // Must come after the set-up and before the frame. Otherwise the events of entering the room
    // or of receiving the captions would show up in Observed.
    Clear();
    // With None the frame names RoomA, a listed room, so what is tested is a client outside any
    // room and not an unknown id.
    Deliver(c.frame(c.where == TWhere::Other ? RoomB : RoomA));
    EXPECT_EQ(Observed(), c.observed);
    EXPECT_EQ(Summary(), c.model);
}

// After entering room 3: bob and carl, idle, nothing else.
constexpr const char* Base
    = "rooms=2 room=3 users=bob,carl phase=0 round=0 captions=0 voted= winner= lines=0";
// The id -1 means no room at all. It differs from 0, the lobby, which counts as a current room.
constexpr const char* Outside = "rooms=2 room=-1";
using W = TWhere;

// Most of these frames change the model and raise an event only when they name the current room.
// The round winner and the accepted vote apply to the current room whichever room they name, while
// their event carries the room of the frame: for Other the event says 4 and the model of room 3
// changes. They do need a current room. A rejected vote and the caption replies touch no model, so
// their events come even outside a room.
INSTANTIATE_TEST_SUITE_P(RoomBound, Dispatch,
    ::testing::Values(
        DispatchCase { "UserJoinedCurrent", W::Current,
            [](int32_t r) { return Room(scUserJoined, WriteRecord(Dora()), r, 30); }, "UserChanged 3",
            "rooms=2 room=3 users=bob,carl,dora phase=0 round=0 captions=0 voted= winner= lines=0" },
        DispatchCase { "UserJoinedOther", W::Other,
            [](int32_t r) { return Room(scUserJoined, WriteRecord(Dora()), r, 30); }, "", Base },
        DispatchCase { "UserJoinedNone", W::None,
            [](int32_t r) { return Room(scUserJoined, WriteRecord(Dora()), r, 30); }, "", Outside },
        DispatchCase { "UserJoinedShortPayload", W::Current,
            [](int32_t r) {
                // Three bytes cannot hold a user record, so the join is dropped whole: no user is
                // added and no event is raised.
                return Room(scUserJoined, { 1, 2, 3 }, r, 30);
            },
            "", Base },
        DispatchCase { "UserLeftCurrent", W::Current, [](int32_t r) { return Room(scUserLeft, {}, r, 20); },
            "UserChanged 3", "rooms=2 room=3 users=bob phase=0 round=0 captions=0 voted= winner= lines=0" },
        DispatchCase {
            "UserLeftOther", W::Other, [](int32_t r) { return Room(scUserLeft, {}, r, 20); }, "", Base },
        DispatchCase { "UserStatusCurrent", W::Current,
            [](int32_t r) {
                // User 20 is already in the room, so the status is changed in place: carl keeps
                // his position after bob and now reads carl(away).
                TRoomUser carl = RoomUser(20, "carl");
                carl.Status = 1;
                return Room(scUserStatus, WriteRecord(carl), r);
            },
            "UserChanged 3",
            "rooms=2 room=3 users=bob,carl(away) phase=0 round=0 captions=0 voted= winner= lines=0" },
        DispatchCase { "UserStatusOther", W::Other,
            [](int32_t r) { return Room(scUserStatus, WriteRecord(Dora(1)), r); }, "", Base },
        DispatchCase { "UserStatusNone", W::None,
            [](int32_t r) { return Room(scUserStatus, WriteRecord(Dora(1)), r); }, "", Outside },
        DispatchCase { "UsersListCurrent", W::Current,
            [](int32_t r) {
                TUsersList l;
                // The list replaces the users instead of adding to them: bob and carl are gone
                // afterwards and only dora remains.
                l.Users = { Dora() };
                return Room(scUsersList, WriteRecord(l), r);
            },
            "UsersList 3", "rooms=2 room=3 users=dora phase=0 round=0 captions=0 voted= winner= lines=0" },
        DispatchCase { "UsersListOther", W::Other,
            [](int32_t r) { return Room(scUsersList, WriteRecord(TUsersList {}), r); }, "", Base },
        DispatchCase { "UsersListNone", W::None,
            [](int32_t r) { return Room(scUsersList, WriteRecord(TUsersList {}), r); }, "", Outside },
        DispatchCase { "UsersListCountPastTheEnd", W::Current,
            [](int32_t r) {
                // A list that cannot be read whole replaces nothing, so bob and carl stay and no
                // event is raised.
                return Room(scUsersList, { 0, 0, 0, 0, 5, 0, 0, 0 }, r);
            },
            "", Base },
        DispatchCase { "RoomStateCurrent", W::Current,
            [](int32_t r) { return Room(scRoomState, WriteRecord(PictureState()), r); }, "RoomState 3",
            "rooms=2 room=3 users=bob,carl phase=2 round=17 captions=0 voted= winner= lines=0" },
        DispatchCase { "RoomStateOther", W::Other,
            [](int32_t r) { return Room(scRoomState, WriteRecord(PictureState()), r); }, "", Base },
        DispatchCase { "RoomStateNone", W::None,
            [](int32_t r) { return Room(scRoomState, WriteRecord(PictureState()), r); }, "", Outside },
        DispatchCase { "RoomStateShortPayload", W::Current,
            [](int32_t r) { return Room(scRoomState, std::vector<uint8_t>(299), r); }, "", Base },
        DispatchCase { "VotingCaptionsCurrent", W::Current,
            [](int32_t r) { return Room(scVotingCaptions, WriteRecord(TwoCaptions()), r); },
            "VotingCaptions 3",
            "rooms=2 room=3 users=bob,carl phase=0 round=0 captions=2 voted= winner= lines=0" },
        DispatchCase { "VotingCaptionsOther", W::Other,
            [](int32_t r) { return Room(scVotingCaptions, WriteRecord(TwoCaptions()), r); }, "", Base },
        DispatchCase { "VotingCaptionsNone", W::None,
            [](int32_t r) { return Room(scVotingCaptions, WriteRecord(TwoCaptions()), r); }, "", Outside },
        DispatchCase { "ResultCaptionsCurrent", W::Current,
            [](int32_t r) { return Room(scResultCaptions, WriteRecord(TwoCaptions()), r); },
            "ResultCaptions 3",
            "rooms=2 room=3 users=bob,carl phase=0 round=0 captions=2 voted= winner= lines=0" },
        DispatchCase { "ResultCaptionsHighBitCode", W::Current,
            [](int32_t r) { return Room(0x80 | scResultCaptions, WriteRecord(TwoCaptions()), r); },
            "ResultCaptions 3",
            "rooms=2 room=3 users=bob,carl phase=0 round=0 captions=2 voted= winner= lines=0" },
        DispatchCase { "ResultCaptionsOther", W::Other,
            [](int32_t r) { return Room(scResultCaptions, WriteRecord(TwoCaptions()), r); }, "", Base },
        DispatchCase { "RoundWinnerCurrent", W::Current,
            [](int32_t r) { return Room(scRoundWinner, WriteRecord(Winner()), r); }, "RoundWinner 3",
            "rooms=2 room=3 users=bob,carl phase=0 round=0 captions=0 voted= winner=ann lines=0" },
        DispatchCase { "RoundWinnerOtherStillApplies", W::Other,
            [](int32_t r) { return Room(scRoundWinner, WriteRecord(Winner()), r); }, "RoundWinner 4",
            "rooms=2 room=3 users=bob,carl phase=0 round=0 captions=0 voted= winner=ann lines=0" },
        DispatchCase { "RoundWinnerNone", W::None,
            [](int32_t r) { return Room(scRoundWinner, WriteRecord(Winner()), r); }, "", Outside },
        DispatchCase { "VoteAcceptedCurrent", W::Current,
            [](int32_t r) { return Room(scVoteAccepted, {}, r, 0, 1); }, "VoteResult 3 1 1 17",
            "rooms=2 room=3 users=bob,carl phase=0 round=0 captions=2 voted=dora winner= lines=0", true },
        DispatchCase { "VoteAcceptedOtherStillApplies", W::Other,
            [](int32_t r) { return Room(scVoteAccepted, {}, r, 0, 0); }, "VoteResult 4 1 0 17",
            "rooms=2 room=3 users=bob,carl phase=0 round=0 captions=2 voted=ann winner= lines=0", true },
        DispatchCase { "VoteAcceptedIndexOutsideTheList", W::Current,
            [](int32_t r) { return Room(scVoteAccepted, {}, r, 0, 2); }, "",
            "rooms=2 room=3 users=bob,carl phase=0 round=0 captions=2 voted= winner= lines=0", true },
        DispatchCase { "VoteAcceptedNone", W::None,
            [](int32_t r) { return Room(scVoteAccepted, {}, r, 0, 0); }, "", Outside },
        DispatchCase { "VoteRejected", W::Other, [](int32_t r) { return Room(scVoteRejected, {}, r, 0, 1); },
            "VoteResult 4 0 1 17", Base },
        DispatchCase { "VoteRejectedNone", W::None,
            [](int32_t r) { return Room(scVoteRejected, {}, r, 0, 1); }, "VoteResult 3 0 1 17", Outside },
        DispatchCase { "CaptionAccepted", W::Other, [](int32_t r) { return Room(scCaptionAccepted, {}, r); },
            "CaptionAccepted 4 17", Base },
        DispatchCase { "CaptionRetractedNone", W::None,
            [](int32_t r) { return Room(scCaptionRetracted, {}, r); }, "CaptionRetracted 3 17", Outside }));

// A join or leave carrying OwnId moves the client itself. A switch reports RoomLeft for the old
// room before RoomJoined for the new one, and the new room starts with no users until a list
// arrives. The lobby, id 0, can be joined without being listed, but a join of unknown room 99 is
// ignored and the client stays in room 3. An empty rooms list takes the count to 0 yet leaves the
// current room with its users, so that room must not depend on its list entry.
INSTANTIATE_TEST_SUITE_P(Moves, Dispatch,
    ::testing::Values(
        DispatchCase { "OwnJoinSwitchesRooms", W::Current,
            [](int32_t) { return Room(scUserJoined, {}, RoomB, OwnId); }, "RoomLeft 3; RoomJoined 4",
            "rooms=2 room=4 users= phase=0 round=0 captions=0 voted= winner= lines=0" },
        DispatchCase { "OwnJoinFromNoRoom", W::None,
            [](int32_t r) { return Room(scUserJoined, {}, r, OwnId); }, "RoomJoined 3",
            "rooms=2 room=3 users= phase=0 round=0 captions=0 voted= winner= lines=0" },
        DispatchCase { "OwnJoinOfTheLobby", W::None, [](int32_t) { return Room(scUserJoined, {}, 0, OwnId); },
            "RoomJoined 0", "rooms=2 room=0 users= phase=0 round=0 captions=0 voted= winner= lines=0" },
        DispatchCase { "OwnJoinOfAnUnlistedRoom", W::Current,
            [](int32_t) { return Room(scUserJoined, {}, 99, OwnId); }, "", Base },
        DispatchCase { "OwnLeave", W::Current, [](int32_t r) { return Room(scUserLeft, {}, r, OwnId); },
            "RoomLeft 3", Outside },
        DispatchCase {
            "OwnLeaveNone", W::None, [](int32_t r) { return Room(scUserLeft, {}, r, OwnId); }, "", Outside },
        DispatchCase { "EmptyRoomsListKeepsTheRoom", W::Current,
            [](int32_t) { return Frame(scRoomsList, WriteRecord(TRoomsList {})); }, "RoomsList",
            "rooms=0 room=3 users=bob,carl phase=0 round=0 captions=0 voted= winner= lines=0" }));

// These frames are not tied to a room, but the messages they cause are. Inside a room a message is
// stored there and raises lines; outside it is still reported, with room -1 and not stored.
INSTANTIATE_TEST_SUITE_P(Notices, Dispatch,
    ::testing::Values(
        DispatchCase { "ServerTextInRoom", W::Current,
            [](int32_t) { return Frame(scServerText, WriteRecord(TNoticeText { "Going down" })); },
            "Message 5 ORU server stored 3 \"Going down\"",
            "rooms=2 room=3 users=bob,carl phase=0 round=0 captions=0 voted= winner= lines=1" },
        DispatchCase { "ServerTextOutside", W::None,
            [](int32_t) { return Frame(scServerText, WriteRecord(TNoticeText { "Going down" })); },
            "Message 5 ORU server -1 \"Going down\"", Outside },
        DispatchCase { "IpReply", W::Current,
            [](int32_t) {
                // One reply gives an event and two message lines, a heading and the answer, so
                // lines goes from 0 to 2.
                return Frame(scIpReply, WriteRecord(TIpReply { 30, "dora", "10.0.0.9" }));
            },
            "UserIp dora; Message 6 ip stored 3 \"REQUEST USER IP:\"; Message 6 ip stored 3 \"user: dora "
            "from ip: 10.0.0.9 now\"",
            "rooms=2 room=3 users=bob,carl phase=0 round=0 captions=0 voted= winner= lines=2" },
        DispatchCase { "WhereIsOnline", W::None,
            [](int32_t) {
                // The third field selects the wording. With 1 the answer says ONLINE and names the
                // room; with 0, as in the next row, it says the user is not online and the room
                // name is not used.
                return Frame(scWhereIsReply, WriteRecord(TWhereIsReply { 30, "dora", 1, "Main Hall" }));
            },
            "WhereIs dora; Message 6 whereis -1 \"WHEREIS:\"; Message 6 whereis -1 \"ONLINE: dora is in room "
            "Main Hall.\"",
            Outside },
        DispatchCase { "WhereIsOffline", W::None,
            [](int32_t) {
                return Frame(scWhereIsReply, WriteRecord(TWhereIsReply { 30, "dora", 0, "" }));
            },
            "WhereIs dora; Message 6 whereis -1 \"WHEREIS:\"; Message 6 whereis -1 \"dora is not online.\"",
            Outside },
        DispatchCase { "UserInfo", W::None,
            [](int32_t) {
                // The event shows only the user name. The short row that follows sends 601 bytes,
                // too few for this record, and expects no event.
                TFullUserRecord u;
                u.UserName = "dora";
                return Frame(scUserInfo, WriteRecord(u));
            },
            "UserInfo dora", Outside },
        DispatchCase { "UserInfoShortPayload", W::None,
            [](int32_t) { return Frame(scUserInfo, std::vector<uint8_t>(601)); }, "", Outside },
        DispatchCase {
            "ProfileSaved", W::None, [](int32_t) { return Frame(scProfileSaved); }, "ProfileSaved", Outside },
        DispatchCase { "Code4", W::None, [](int32_t) { return Frame(scCode4); }, "Code4", Outside },
        DispatchCase { "Code15", W::None,
            [](int32_t) { return Frame(scCode15, WriteRecord(TNoticeText { "x" })); }, "Code15 x", Outside },
        DispatchCase { "Code26", W::None, [](int32_t) { return Frame(scCode26); }, "Code26", Outside },
        DispatchCase { "UnknownCode", W::Current,
            [](int32_t r) {
                // Code 9 is ignored without disturbing the room. The high bit alone does not
                // decide this: 0x80 | scResultCaptions is handled like scResultCaptions in the
                // first suite, whereas 0x81 in the next row does nothing.
                return Room(9, { 1, 2 }, r);
            },
            "", Base },
        DispatchCase { "CodeOneWithHighBitIsIgnored", W::Current, [](int32_t r) { return Room(0x81, {}, r); },
            "", Base }));

// To the table rows a dropped frame looks just like an ignored one. The log tells them apart by
// naming the code and the payload size.
TEST_F(SessionTest, DroppedPayloadsAreLogged)
{
    EnterRoom();
    Deliver(Frame(scRoomState, { 1, 2, 3 }, RoomA));
    const auto log = Client.LogLines();
    // Calling back() on an empty container is undefined, so the test has to stop here if nothing
    // was logged.
    ASSERT_FALSE(log.empty());
    EXPECT_NE(log.back().find("dropped scRoomState: payload of 3 bytes does not hold its record"),
        std::string::npos)
        << log.back();
}

// The state inside each list entry must reach the room object, not just its id and name.
TEST_F(SessionTest, RoomsListReplacesTheListedRoomsWithTheirStates)
{
    LogOn();
    TRoomsList list = TwoRooms();
    list.Rooms[1].State.Phase = gpVoting;
    list.Rooms[1].State.UserCount = 5;
    Deliver(Frame(scRoomsList, WriteRecord(list)));
    ASSERT_EQ(Client.RoomCount(), 2);
    EXPECT_EQ(Client.Rooms(1).Name(), "Quiet Corner");
    EXPECT_EQ(Client.Rooms(1).Phase(), gpVoting);
    // The 5 comes from the state in the list. No users were sent for this room, so for a listed
    // room the count does not promise that user records exist.
    EXPECT_EQ(Client.Rooms(1).UserCount(), 5);
    // Comparing addresses shows that the lookup returns the listed room itself and not a copy. The
    // lobby is found under id 0 although it is outside the two listed rooms, and an unknown id
    // gives null.
    EXPECT_EQ(Client.FindRoom(RoomB), &Client.Rooms(1));
    EXPECT_EQ(Client.FindRoom(0), &Client.Lobby());
    EXPECT_EQ(Client.FindRoom(99), nullptr);
    EXPECT_EQ(Events, (std::vector<std::string> { "RoomsList" }));
}

TEST_F(SessionTest, DisconnectionLeavesTheRoom)
{
    EnterRoom();
    Server.Reset();
    // The client notices the lost connection with some delay, and only a timer tick acts on it, so
    // the test runs ticks by hand until the room is gone.
    EXPECT_TRUE(Eventually([&] {
        Client.tmMainTimer();
        return Client.CurrentRoom() == nullptr;
    }));
    // Several ticks may have run by now, yet the room is reported as left once.
    EXPECT_EQ(Events, (std::vector<std::string> { "RoomLeft 3" }));
    EXPECT_FALSE(Client.LoggedOn());
}

// Each tick takes one frame from the queue, and the end of the connection waits until the queue is
// empty. Otherwise a user who was kicked would lose the text that says why.
TEST_F(SessionTest, TheServersLastWordsAreDispatchedOnePerTickBeforeTheDisconnection)
{
    EnterRoom();
    // The fixture records nothing for a disconnection, as the previous test shows, so the handler
    // is set here to see its place among the other events.
    Client.OnDisconnected = [this] { Events.push_back("Disconnected"); };
    std::vector<uint8_t> segment;
    // The order is the point: a chat line while still in the room, then the client's own leave,
    // then the server's text, which therefore arrives outside any room.
    for (const TOruCommand& frame :
        { Frame(scChat, WriteRecord(TChatPayload { "carl", "", "bye all" }), RoomA, 20, mkPublic),
            Frame(scUserLeft, {}, RoomA, OwnId),
            Frame(
                scServerText, WriteRecord(TNoticeText { "You have been kicked off the server by root" })) }) {
        const auto bytes = TOruCommand(frame).BuildBytes();
        segment.insert(segment.end(), bytes.begin(), bytes.end());
    }
    Server.Send(segment);
    Server.Close();
    // The reader has queued all three and met the end before the first tick runs.
    ASSERT_TRUE(Eventually([&] { return Client.ReceivedCount() == 3 && !Client.LastError().empty(); }));

    // The first tick delivers the chat line only. The leave is already queued behind it but must
    // not be visible yet.
    Client.tmMainTimer();
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0].Text, "bye all");
    EXPECT_TRUE(Events.empty());
    Client.tmMainTimer();
    EXPECT_EQ(Events, (std::vector<std::string> { "RoomLeft 3" }));
    Client.tmMainTimer();
    ASSERT_EQ(Messages.size(), 2u);
    // Room -1 and not stored, because the leave in the second tick took the client out of room 3
    // before this text was dispatched.
    EXPECT_EQ(Messages[1],
        (TMessageEvent {
            mkError, false, "You have been kicked off the server by root", "ORU server", "", -1 }));
    EXPECT_EQ(Events, (std::vector<std::string> { "RoomLeft 3" }));
    // The queue is empty and the connection has ended, but the timer must keep running because the
    // end is reported only by a further tick.
    EXPECT_TRUE(Client.MainTimerEnabled());
    // The next tick logs the text, then reports the end.
    Client.tmMainTimer();
    EXPECT_EQ(Events, (std::vector<std::string> { "RoomLeft 3", "Disconnected" }));
    EXPECT_FALSE(Client.LoggedOn());
    // The connection error was already known before the first tick, yet the server's text wins as
    // the reason because it was the last frame.
    EXPECT_EQ(Client.DisconnectReason(), "You have been kicked off the server by root");
    EXPECT_TRUE(Client.DisconnectReasonIsServerText());
    EXPECT_FALSE(Client.HasReader());
    EXPECT_FALSE(Client.MainTimerEnabled());
    // A tick after the end must change nothing: the disconnection is reported once.
    Client.tmMainTimer();
    EXPECT_EQ(Events, (std::vector<std::string> { "RoomLeft 3", "Disconnected" }));

    // Without a text among its last frames, the error that ended the connection is the reason.
    Events.clear();
    // The same client logs on again, which also shows that the reason of the previous connection
    // is not carried over.
    LogOn();
    Server.Close();
    ASSERT_TRUE(Eventually([&] {
        Client.tmMainTimer();
        return !Events.empty();
    }));
    EXPECT_EQ(Client.DisconnectReason(), "Connection closed by peer");
    EXPECT_FALSE(Client.DisconnectReasonIsServerText());

    // A server that pauses between its text and the close: the text was dispatched before the end was
    // seen, and as the last frame it is still the reason.
    Events.clear();
    LogOn();
    // Messages still holds the lines of the first part, so the wait looks for one more than before
    // and not for a fixed number.
    const size_t before = Messages.size();
    Server.Send(TOruCommand(Frame(scServerText, WriteRecord(TNoticeText { "The server is shutting down" })))
                    .BuildBytes());
    ASSERT_TRUE(Eventually([&] {
        Client.tmMainTimer();
        return Messages.size() == before + 1;
    }));
    Server.Close();
    ASSERT_TRUE(Eventually([&] {
        Client.tmMainTimer();
        return !Events.empty();
    }));
    // This session never entered a room, so there is no RoomLeft before the disconnection.
    EXPECT_EQ(Events, (std::vector<std::string> { "Disconnected" }));
    EXPECT_EQ(Client.DisconnectReason(), "The server is shutting down");
    EXPECT_TRUE(Client.DisconnectReasonIsServerText());
}

} // namespace
