/*
 * Checks chat in both directions: how a received line is announced, stored and formatted, and how
 * a typed line becomes a frame. Chat builds an incoming frame, Deliver hands it to the client, and
 * the resulting events collect in Messages, while stored lines are counted in the current room.
 * What happens depends on the kind of the line, on whether the client is in the line's room,
 * another room or none, and on the ignore list. The last tests cover sending and the recall of
 * typed lines.
 */
#include "tests/engine/SessionFixture.h"

using namespace oru;
using namespace oru::test;

namespace {

// 06:00 in the server's time; the fake server's zone is an hour behind ours, so 07:00 here.
constexpr double SixOClock = 46000.25;

// The kind travels in the frame's parameter byte, not in the payload, which holds only sender,
// recipient and text. The fraction .25 of SixOClock is a quarter of a day, hence six hours.
TOruCommand Chat(uint8_t kind, const std::string& sender, int32_t room, const std::string& text = "hi",
    const std::string& recipient = "")
{
    return Frame(scChat, WriteRecord(TChatPayload { sender, recipient, text }), room, 30, kind, 0, SixOClock);
}

// Where the client is when the line arrives: in the line's room, in a different room, or logged on
// but in no room.
enum class TWhere { Current, Other, None };

struct ChatCase {
    const char* name;
    TWhere where;
    uint8_t kind;
    const char* sender;
    int32_t frameRoom; // -1: RoomId -1; 0: the room of "where"
    // The expected event in full. Its second member also tells the test how many lines the room
    // must hold afterwards, and an empty display text goes with a line that is not stored.
    TMessageEvent event;
    const char* lastPrivate;
};

// GoogleTest finds this by overload and prints the case name in place of the raw bytes of the
// struct.
void PrintTo(const ChatCase& c, std::ostream* os)
{
    *os << c.name;
}

class ChatKinds : public SessionTest, public ::testing::WithParamInterface<ChatCase> { };

TEST_P(ChatKinds, StoredAnnouncedAndShown)
{
    const ChatCase& c = GetParam();
    // The bias counts minutes, so 60 more than the local one moves 06:00 to 07:00 on display. It
    // is set before logging on, so that the session starts with it.
    Game.ServerBias = Client.LocalBias() + 60;
    if (c.where == TWhere::None)
        LogOn();
    else
        EnterRoom(RoomA);
    // The client always enters RoomA at most, so a line for RoomB is one for another room. A room
    // of -1 addresses all rooms.
    const int32_t room = c.frameRoom == -1 ? -1 : (c.where == TWhere::Other ? RoomB : RoomA);
    Deliver(Chat(c.kind, c.sender, room, "hi", "bob"));
    ASSERT_EQ(Messages.size(), 1u);
    EXPECT_EQ(Messages[0], c.event);
    // Without a current room there is nowhere to store a line, and the count is taken as 0.
    const int stored = Client.CurrentRoom() ? Client.CurrentRoom()->MessageCount() : 0;
    EXPECT_EQ(stored, c.event.Stored ? 1 : 0);
    EXPECT_EQ(Client.LastPrivateSender(), c.lastPrivate);
}

using W = TWhere;
// Public and action lines are stored only when they are for the current room. Notices, broadcasts
// and private lines are stored in whatever room the client is in, and dropped when it is in none.
// Kind 0x82 is handled like 2, yet the event keeps 0x82. A sender "self" marks the echo of an own
// line, shown with its recipient and not remembered as the last private sender; neither is
// "server".
INSTANTIATE_TEST_SUITE_P(Kinds, ChatKinds,
    ::testing::Values(
        ChatCase { "PublicCurrent", W::Current, 1, "dora", 0, { 1, true, "hi", "dora", "<dora> hi", 3 }, "" },
        ChatCase { "PublicOther", W::Other, 1, "dora", 0, { 1, false, "hi", "dora", "", -1 }, "" },
        ChatCase { "PublicNone", W::None, 1, "dora", 0, { 1, false, "hi", "dora", "", -1 }, "" },
        ChatCase { "ActionCurrent", W::Current, 4, "dora", 0, { 4, true, "hi", "dora", "* dora hi", 3 }, "" },
        ChatCase { "ActionOther", W::Other, 4, "dora", 0, { 4, false, "hi", "dora", "", -1 }, "" },
        ChatCase { "NoticeAnyRoom", W::Other, 0, "server", 0,
            { 0, true, "hi", "server", "[07:00] *** hi", -1 }, "" },
        ChatCase { "NoticeNone", W::None, 0, "server", 0, { 0, false, "hi", "server", "", -1 }, "" },
        ChatCase { "BroadcastToAllRooms", W::Current, 7, "root", -1,
            { 7, true, "hi", "root", "[07:00] *** hi", -1 }, "" },
        ChatCase { "BroadcastNone", W::None, 7, "root", -1, { 7, false, "hi", "root", "", -1 }, "" },
        ChatCase { "PrivateInRoom", W::Current, 2, "dora", 0,
            { 2, true, "hi", "dora", "*MSG* from <dora> hi", -1 }, "dora" },
        ChatCase { "PrivateOtherRoomStillStored", W::Other, 2, "dora", 0,
            { 2, true, "hi", "dora", "*MSG* from <dora> hi", -1 }, "dora" },
        ChatCase {
            "PrivateOutsideNotRemembered", W::None, 2, "dora", 0, { 2, false, "hi", "dora", "", -1 }, "" },
        ChatCase { "PrivateEchoOfOwn", W::Current, 2, "self", 0,
            { 2, true, "hi", "self", "*MSG* to <bob> hi", -1 }, "" },
        ChatCase { "PrivateFromServer", W::Current, 2, "server", 0,
            { 2, true, "hi", "server", "*MSG* from <ORU server> hi", -1 }, "" },
        ChatCase { "PrivateFromSelfName", W::Current, 2, "bob", 0,
            { 2, true, "hi", "bob", "*MSG* from self hi", -1 }, "bob" },
        ChatCase { "PrivateHighBitKind", W::Current, 0x82, "dora", 0,
            { 0x82, true, "hi", "dora", "*MSG* from <dora> hi", -1 }, "dora" },
        ChatCase { "PrivateNotice", W::Current, 3, "dora", 0, { 3, true, "hi", "dora", "[07:00] *** hi", -1 },
            "dora" },
        ChatCase { "ErrorKindNotStored", W::Current, 5, "dora", 0, { 5, false, "hi", "dora", "", -1 }, "" },
        ChatCase { "InfoKindNotStored", W::Current, 6, "dora", 0, { 6, false, "hi", "dora", "", -1 }, "" },
        ChatCase {
            "UnknownKindNotStored", W::Current, 9, "dora", 0, { 9, false, "hi", "dora", "", -1 }, "" }));

// "CaRl" is caught by the entry "carl", so ignoring does not depend on case. The reply still goes
// to the name as the sender spelled it.
TEST_F(SessionTest, IgnoredSenderGetsOneAutomaticReplyAndNothingShows)
{
    EnterRoom(RoomA);
    Client.IgnoreUser("carl");
    Deliver(Chat(mkPrivate, "CaRl", RoomA, "let me in"));
    EXPECT_TRUE(Messages.empty());
    EXPECT_EQ(Client.CurrentRoom()->MessageCount(), 0);
    const auto frames = Sync();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Code(), csChat);
    EXPECT_EQ(frames[0].Param(), mkPrivateNotice);
    EXPECT_EQ(frames[0].RoomId(), RoomA);
    EXPECT_EQ(*ReadRecord<TChatPayload>(frames[0]),
        (TChatPayload { "bob", "CaRl", "User bob choose to ignore you" }));
    EXPECT_EQ(Client.LastPrivateSender(), "");

    // If such notices were answered too, two users ignoring each other would keep replying to one
    // another without end.
    Deliver(Chat(mkPrivateNotice, "carl", RoomA, "User carl choose to ignore you"));
    ASSERT_EQ(Messages.size(), 1u) << "a kind-3 line passes every ignore list";
    EXPECT_EQ(Sync().size(), 0u) << "and is not answered";
}

TEST_F(SessionTest, TimeBeforeNamesComesFromTheProfile)
{
    Game.ServerBias = Client.LocalBias() + 60;
    EnterRoom(RoomA);
    // With this flag the time also comes before public and private lines, which otherwise show
    // none.
    UserProfile->IncludeTimeBeforeName = true;
    Deliver(Chat(mkPublic, "dora", RoomA));
    Deliver(Chat(mkPrivate, "self", RoomA, "hi", "ann"));
    ASSERT_EQ(Messages.size(), 2u);
    EXPECT_EQ(Messages[0].Display, "[07:00] <dora> hi");
    EXPECT_EQ(Messages[1].Display, "[07:00] *MSG* to <ann> hi");
}

TEST_F(SessionTest, SendMessageBuildsTheChatFrame)
{
    // Sent before the client is in a room, so it gives no frame: four calls, three frames.
    Client.SendMessage(mkPublic, "nobody hears", "", RoomA);
    EnterRoom(RoomA);
    // The recipient "ann" is dropped from a public line; the expected payload has it empty.
    Client.SendMessage(mkPublic, "hello all", "ann", RoomA);
    Client.SendMessage(mkPrivate, "psst", "ann", RoomA);
    Client.SendMessage(mkBroadcast, "all rooms", "", -1);
    const auto frames = Sync();
    ASSERT_EQ(frames.size(), 3u);
    struct Want {
        uint8_t kind;
        int32_t room;
        TChatPayload chat;
    };
    const Want want[] = { { mkPublic, RoomA, { "bob", "", "hello all" } },
        { mkPrivate, RoomA, { "bob", "ann", "psst" } }, { mkBroadcast, -1, { "bob", "", "all rooms" } } };
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(frames[i].Code(), csChat);
        EXPECT_EQ(frames[i].Param(), want[i].kind);
        EXPECT_EQ(frames[i].RoomId(), want[i].room);
        EXPECT_EQ(frames[i].UserId(), 0);
        // The names take up a fixed space: the length is 47 plus the text whether the recipient is
        // "ann" or empty. For "psst" that makes 51.
        EXPECT_EQ(frames[i].PayloadLength(), 47 + want[i].chat.Text.size());
        EXPECT_EQ(*ReadRecord<TChatPayload>(frames[i]), want[i].chat);
    }
}

TEST_F(SessionTest, HistoryRecallsTypedLines)
{
    EXPECT_EQ(Client.HistoryPrev(), "");
    for (const char* line : { "one", "two", "three" })
        Client.AddHistory(line);
    // Adding a line puts the position behind the newest one, so there is nothing further forward.
    EXPECT_EQ(Client.HistoryNext(), "");
    EXPECT_EQ(Client.HistoryPrev(), "three");
    EXPECT_EQ(Client.HistoryPrev(), "two");
    EXPECT_EQ(Client.HistoryPrev(), "one");
    // Stepping back from the oldest line yields an empty string and leaves the position on "one",
    // which is why the next step forward gives "two".
    EXPECT_EQ(Client.HistoryPrev(), "");
    EXPECT_EQ(Client.HistoryNext(), "two");
    EXPECT_EQ(Client.HistoryNext(), "three");
    EXPECT_EQ(Client.HistoryNext(), "");
}

} // namespace
