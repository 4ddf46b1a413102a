#include "server/OnlineUsers.h"
#include "protocol/Codes.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

using namespace oru;

namespace {

// Sessions logged on in the index, without connections.
class OnlineUsers : public ::testing::Test {
protected:
    TSession& LogOn(const std::string& name, int32_t id)
    {
        TSession& s = FSessions.emplace_back();
        s.User.Name = name;
        s.User.Id = id;
        s.LoggedOn = true;
        FUsers.Add(s);
        return s;
    }
    static bool NoMembers(const std::string&) { return false; }

    std::deque<TSession> FSessions;
    TOnlineUsers FUsers;
};

} // namespace

TEST_F(OnlineUsers, AreFoundByNameInAnyCaseAndById)
{
    TSession& alice = LogOn("Alice", 7);
    EXPECT_EQ(FUsers.Find("aLICE"), &alice);
    EXPECT_EQ(FUsers.Find(7), &alice);
    EXPECT_EQ(FUsers.Find("Bob"), nullptr);
    // A member of a guest's name, logged on later, is the one found; the guest's leaving keeps it.
    TSession& guest = LogOn("Dora", 1000000000);
    TSession& member = LogOn("dora", 9);
    EXPECT_EQ(FUsers.Find("DORA"), &member);
    FUsers.Remove(guest);
    EXPECT_EQ(FUsers.Find("Dora"), &member);
    EXPECT_EQ(FUsers.Find(1000000000), nullptr);
    FUsers.Remove(alice);
    EXPECT_EQ(FUsers.Find("Alice"), nullptr);
    EXPECT_EQ(FUsers.Count(), 1u);
}

TEST_F(OnlineUsers, GuestsKeepAFreeNameAndOtherwiseGetTheNextNumber)
{
    LogOn("Visitor", 1000000000);
    const std::set<std::string> members = { "alice", "guest2" };
    const auto isMember = [&](const std::string& name) { return members.count(LowerName(name)) > 0; };
    const struct {
        const char* wanted;
        const char* given;
    } cases[] = {
        { "Newcomer", "Newcomer" }, { "VISITOR", "Guest1" }, // online in another case
        { "Alice", "Guest3" }, // a member's; Guest2 is a member's too
        { "", "Guest4" }, { "self", "Guest5" }, { "two words", "Guest6" },
        { "abcdefghijklmnopqrstu", "Guest7" }, // 21 characters
        { "Guest9", "Guest9" }, // free, so given as asked
    };
    for (const auto& c : cases) {
        const std::string name = FUsers.GuestName(c.wanted, isMember);
        EXPECT_EQ(name, c.given) << c.wanted;
        LogOn(name, FUsers.NextGuestId());
    }
    // The counter passes over a number a guest took by asking for it.
    EXPECT_EQ(FUsers.GuestName("Visitor", isMember), "Guest8");
    LogOn("Guest8", FUsers.NextGuestId());
    EXPECT_EQ(FUsers.GuestName("Visitor", isMember), "Guest10");
}

TEST_F(OnlineUsers, NamingManyGuestsOfOneNameLooksAtAboutTwoNamesEach)
{
    constexpr int guests = 3000;
    std::set<std::string> given;
    for (int i = 0; i < guests; ++i) {
        const std::string name = FUsers.GuestName("Visitor", NoMembers);
        given.insert(LowerName(name));
        LogOn(name, FUsers.NextGuestId());
    }
    EXPECT_EQ(given.size(), static_cast<size_t>(guests));
    // A search from Guest1 for each guest looks at guests * guests / 2 names.
    EXPECT_LE(FUsers.GuestNamesTried(), 2u * guests + 1);
}

TEST(GuestIds, StartOverAtTheRangesBeginningAndSkipTheIdsInUse)
{
    std::deque<TSession> sessions;
    const auto logOn = [&](TOnlineUsers& users, int32_t id) {
        TSession& s = sessions.emplace_back();
        s.User.Name = "Guest" + std::to_string(sessions.size());
        s.User.Id = id;
        users.Add(s);
    };
    TOnlineUsers small(10, 13);
    logOn(small, 11);
    logOn(small, 13);
    std::vector<int32_t> ids;
    for (int i = 0; i < 4; ++i)
        ids.push_back(small.NextGuestId());
    EXPECT_EQ(ids, (std::vector<int32_t> { 10, 12, 10, 12 }));
    logOn(small, 10);
    logOn(small, 12);
    EXPECT_THROW(small.NextGuestId(), std::runtime_error);

    // At the top of the 32-bit range the ids start over instead of overflowing.
    TOnlineUsers top(INT32_MAX - 1, INT32_MAX);
    EXPECT_EQ(top.NextGuestId(), INT32_MAX - 1);
    EXPECT_EQ(top.NextGuestId(), INT32_MAX);
    EXPECT_EQ(top.NextGuestId(), INT32_MAX - 1);
    EXPECT_EQ(TOnlineUsers().NextGuestId(), TOnlineUsers::FirstGuestId);
}
