/*
 * Checks a comma-joined list of names that ignores case and outer blanks, with the helpers that
 * form its keys and lower its letters. The load cases parse stored text, and a round trip joins
 * one list and loads the result into a second. The key test covers names with characters that have
 * to be encoded.
 */
#include "engine/NameList.h"
#include "profile/IniFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace oru;

namespace {

struct LoadCase {
    const char* name;
    std::string stored;
    std::vector<std::string> names;
};

void PrintTo(const LoadCase& c, std::ostream* os)
{
    *os << c.name;
}

class NameListLoad : public ::testing::TestWithParam<LoadCase> { };

TEST_P(NameListLoad, KeepsTrimmedLowerCaseNamesInStoredOrder)
{
    TNameList list;
    // This name must be gone after the load, which replaces the list and does not append to it.
    list.Add("stale");
    list.LoadFrom(GetParam().stored);
    EXPECT_EQ(list.Names(), GetParam().names);
}

INSTANTIATE_TEST_SUITE_P(OddCommas, NameListLoad,
    ::testing::Values(LoadCase { "empty", "", {} }, LoadCase { "commas only", ",,,", {} },
        LoadCase { "plain", "bob,alice", { "bob", "alice" } },
        LoadCase { "leading doubled trailing", ",,Bob ,,  ALICE,,carol,", { "bob", "alice", "carol" } },
        LoadCase { "blank token left out", "bob, ,alice", { "bob", "alice" } },
        LoadCase { "repeat left out", "bob,BOB, bob", { "bob" } },
        LoadCase { "tabs trimmed", "\tbob\t", { "bob" } },
        LoadCase { "accented capitals", "\xC9LAN", { "\xE9lan" } }));

TEST(NameList, AddRemoveIgnoreCaseAndBlanks)
{
    TNameList list;
    EXPECT_TRUE(list.Add("  Bob "));
    EXPECT_FALSE(list.Add("BOB"));
    EXPECT_TRUE(list.Add("alice"));
    EXPECT_TRUE(list.Contains(" ALICE"));
    EXPECT_EQ(list.Joined(), "bob,alice");
    EXPECT_FALSE(list.Remove("carol"));
    EXPECT_TRUE(list.Remove("Bob"));
    EXPECT_EQ(list.Joined(), "alice");
}

TEST(NameList, StorableNamesReadBackAsWritten)
{
    for (const char* name : { "bob", "a=b", "[x]", "o'neil", "\xE9lan" }) {
        ASSERT_TRUE(TNameList::IsStorable(name)) << name;
        TNameList list, back;
        list.Add(name);
        back.LoadFrom(list.Joined());
        EXPECT_EQ(back.Names(), list.Names()) << name;
    }
    // A comma would split one name into two on loading, so a,b is refused, as are the empty name
    // and the control bytes.
    for (const char* name : { "", "a,b", "a\rb", "a\nb", "a\x7F" })
        EXPECT_FALSE(TNameList::IsStorable(name)) << name;
}

TEST(NameList, ListKeyEncodesOnlyBytesThatBreakALine)
{
    EXPECT_EQ(ListKey("buddies_", "Bob"), "buddies_Bob");
    EXPECT_EQ(ListKey("buddies_", "[Bob]"), "buddies_[Bob]");
    EXPECT_EQ(ListKey("ignoredusers_", "a=b"), "ignoredusers_a%3Db");
    EXPECT_EQ(ListKey("ignoredusers_", "a\r\nb"), "ignoredusers_a%0D%0Ab");
    EXPECT_EQ(ListKey("ignoredusers_", "100%"), "ignoredusers_100%25");
    EXPECT_EQ(ListKey("ignoredusers_", " a b "), "ignoredusers_%20a b%20");
    // The percent sign is encoded too, so the second name gives a%253Db and cannot collide with
    // the a%3Db made from a=b.
    EXPECT_NE(ListKey("x_", "a=b"), ListKey("x_", "a%3Db"));
}

TEST(NameList, LowerCaseCoversTheCodePage)
{
    // C0 and DE move up by hex 20, 8A by 10 and 9F by 60, while D7 stays, so one fixed offset for
    // the upper bytes would fail here.
    EXPECT_EQ(LowerCase("AbZ\xC0\xD7\xDE\x8A\x9F"), "abz\xE0\xD7\xFE\x9A\xFF");
}

} // namespace
