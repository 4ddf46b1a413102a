/*
 * Checks from a table which members ListedMembers returns when a room may hold more of them than
 * the limit: the first ones in order, with the asker taking the last place if they would otherwise
 * be cut off.
 */
#include "server/GameRoom.h"

#include <gtest/gtest.h>

#include <array>

using namespace oru;

namespace {

struct ListedCase {
    const char* name;
    size_t members;
    int asker; // index among the members, or -1 for a user outside the room
    size_t limit;
    std::vector<size_t> listed; // member indexes
};

void PrintTo(const ListedCase& c, std::ostream* os)
{
    *os << c.name;
}

class Listed : public ::testing::TestWithParam<ListedCase> { };

} // namespace

TEST_P(Listed, FirstMembersUpToTheLimitAlwaysWithTheAsker)
{
    const ListedCase& c = GetParam();
    std::array<TSession, 6> sessions;
    TSession outsider;
    std::vector<TSession*> members;
    for (size_t i = 0; i < c.members; ++i)
        members.push_back(&sessions[i]);
    // The outsider is a session never added to members, so -1 tests an asker whom the list must
    // not contain.
    const TSession& asker = c.asker < 0 ? outsider : sessions[static_cast<size_t>(c.asker)];

    std::vector<const TSession*> expected;
    for (size_t i : c.listed)
        expected.push_back(&sessions[i]);
    EXPECT_EQ(ListedMembers(members, asker, c.limit), expected);
}

// With six members, limit 3 and asker 5, members 0 and 1 keep their places and 5 takes the third.
INSTANTIATE_TEST_SUITE_P(UsersList, Listed,
    ::testing::Values(ListedCase { "AllFit", 3, 1, 5, { 0, 1, 2 } },
        ListedCase { "ExactFit", 3, 2, 3, { 0, 1, 2 } },
        ListedCase { "AskerAmongTheFirst", 6, 0, 3, { 0, 1, 2 } },
        ListedCase { "AskerLastTakesTheLastPlace", 6, 5, 3, { 0, 1, 5 } },
        ListedCase { "AskerInTheMiddle", 6, 3, 3, { 0, 1, 3 } },
        ListedCase { "AskerOutsideTheRoom", 6, -1, 3, { 0, 1, 2 } },
        ListedCase { "EmptyRoom", 0, -1, 3, {} }),
    [](const auto& info) { return std::string(info.param.name); });
