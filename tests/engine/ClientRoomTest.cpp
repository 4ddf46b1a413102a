/*
 * Checks the client's model of a room by itself, with no session or connection. Each test builds a
 * room, feeds it states, users, captions, winners or messages as a session would, and reads the
 * result back. The main rule is how a new state affects what the room remembers: SetState may
 * clear or replace the vote and the winner that were set before it.
 */
#include "engine/OruClientRoom.h"

#include <gtest/gtest.h>

using namespace oru;

namespace {

// Round 17 and 300 of time left are fixed here because the tests below check against them, after a
// copy and during the countdown.
TRoomState State(uint8_t phase, uint8_t roundFlag = 0, const char* votedAuthor = "")
{
    TRoomState s;
    s.Phase = phase;
    s.UserCount = 4;
    s.RoundId = 17;
    s.RoundFlag = roundFlag;
    s.VotedAuthor = votedAuthor;
    s.TimeLeft = 300;
    return s;
}

TRoomUser User(int32_t id, const char* name)
{
    TRoomUser u;
    u.UserId = id;
    u.UserName = name;
    return u;
}

// Before the new state arrives, the vote and the winner are both "ann", so the last two members
// show what SetState did to each.
struct StateCase {
    const char* name;
    uint8_t phase;
    uint8_t roundFlag;
    const char* stateAuthor;
    const char* votedAfter;
    const char* winnerAfter;
};

void PrintTo(const StateCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoomSetState : public ::testing::TestWithParam<StateCase> { };

TEST_P(RoomSetState, ForgetsVoteAndWinnerUpToVoting)
{
    const StateCase& c = GetParam();
    TOruClientRoom room(nullptr, false, TRoomRecord {});
    TCaptionRecord cap;
    cap.AuthorName = "ann";
    room.AddCaption(cap, 1.0);
    room.SetVotedAuthor("ann");
    TRoundWinner w;
    w.WinnerName = "ann";
    room.SetWinner(w);
    // This has to come last: the vote and the winner must already be there for the state to keep
    // or clear them.
    room.SetState(State(c.phase, c.roundFlag, c.stateAuthor));
    EXPECT_EQ(room.VotedAuthor(), c.votedAfter);
    EXPECT_EQ(room.WinnerName(), c.winnerAfter);
    // The room's one caption is by "ann", so it counts as the voted one only while the vote is
    // still hers.
    EXPECT_EQ(room.IsVotedAuthor(room.Captions(0)), std::string(c.votedAfter) == "ann");
}

// The prepare and voting phases clear both names, the captions and ending phases keep them. With
// the round flag set, the author named in the state becomes the vote in either case: "bob"
// replaces "ann" during captions, while the winner stays.
INSTANTIATE_TEST_SUITE_P(Phases, RoomSetState,
    ::testing::Values(StateCase { "captions keeps", gpCaptions, 0, "", "ann", "ann" },
        StateCase { "ending keeps", gpEnding, 0, "", "ann", "ann" },
        StateCase { "prepare forgets", gpPrepare, 0, "", "", "" },
        StateCase { "voting forgets", gpVoting, 0, "", "", "" },
        StateCase { "prepare with round flag", gpPrepare, 1, "bob", "bob", "" },
        StateCase { "captions with round flag", gpCaptions, 1, "bob", "bob", "ann" }));

TEST(ClientRoom, UsersOfTheCurrentRoomAndOfAListedOne)
{
    TOruClientRoom room(nullptr, false, TRoomRecord {});
    room.SetState(State(gpIdle));
    EXPECT_EQ(room.UserCount(), 4) << "a listed room counts from its state";
    // From here on the count comes from the user list, which is still empty, and no longer from
    // the 4 in the state.
    room.SetHasUserList(true);
    EXPECT_EQ(room.UserCount(), 0);
    room.AddUser(User(1, "a"));
    room.AddUser(User(2, "b"));
    // A second user with id 1 is appended, not merged, so the list holds four entries.
    // RemoveUser(1) then takes out only the first of the two, leaving "b", "a again", "c".
    room.AddUser(User(1, "a again"));
    room.AddUser(User(3, "c"));
    room.RemoveUser(1);
    room.RemoveUser(99);
    ASSERT_EQ(room.UserCount(), 3);
    EXPECT_EQ(room.Users(0).UserName, "b");
    EXPECT_EQ(room.Users(1).UserName, "a again");
    EXPECT_EQ(room.Users(2).UserName, "c");
    EXPECT_TRUE(room.SetUserStatus(3, 1));
    EXPECT_FALSE(room.SetUserStatus(42, 1));
    TRoomUser found;
    ASSERT_TRUE(room.FindUser(3, found));
    EXPECT_EQ(found.Status, 1);
    EXPECT_FALSE(room.FindUser(42, found));
}

TEST(ClientRoom, TimeLeftCountsDownToZero)
{
    TOruClientRoom room(nullptr, false, TRoomRecord {});
    room.SetState(State(gpPicture));
    room.TickTimeLeft(200);
    EXPECT_EQ(room.TimeLeft(), 100);
    // 100 - 500 would be negative; the time stops at 0 and stays there on further ticks.
    room.TickTimeLeft(500);
    EXPECT_EQ(room.TimeLeft(), 0);
    room.TickTimeLeft(500);
    EXPECT_EQ(room.TimeLeft(), 0);
}

TEST(ClientRoom, WinnerAndCopy)
{
    TRoomRecord info;
    info.RoomId = 3;
    info.Name = "Main";
    TOruClientRoom room(nullptr, false, info);
    TRoundWinner w;
    w.WinnerName = "ann";
    w.GameWon = 1;
    w.GameWinnerName = "bob";
    room.SetWinner(w);
    EXPECT_EQ(room.WinnerCaption(), "");
    EXPECT_TRUE(room.IsRoundWinner("ann"));
    // Winner names are compared with case.
    EXPECT_FALSE(room.IsRoundWinner("Ann"));
    EXPECT_TRUE(room.GameWon());
    room.SetState(State(gpEnding));
    // Added to show that a copy takes over the record and the state but not the messages, and that
    // the source keeps its own.
    room.AddMessage("bob", "", 46000.0, 2, mkPublic, "hi");
    const auto copy = TOruClientRoom::CreateCopy(nullptr, room);
    EXPECT_EQ(copy->RoomId(), 3);
    EXPECT_EQ(copy->Name(), "Main");
    EXPECT_EQ(copy->RoundId(), 17);
    EXPECT_EQ(copy->MessageCount(), 0);
    EXPECT_EQ(room.MessageCount(), 1);
    const TRoomRecord lobby = TOruClientRoom::LobbyRecord();
    EXPECT_EQ(lobby.RoomId, 0);
    EXPECT_EQ(lobby.Name, "Lobby");
    EXPECT_EQ(lobby.MaxUsers, 99999);
}

} // namespace
