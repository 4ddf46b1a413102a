/*
 * Checks the account store against a database file in a temporary folder, together with the static
 * name and password rules and the step from tokens to rank. The store cases open the file with the
 * minimal password cost, write through the store and read back with Find, FindById or
 * PasswordHash. The persistence case destroys one store before it opens a second on the same path,
 * so its values have to come back through a fresh object. The name, password and rank cases need
 * no file and use plain TEST.
 */
#include "server/AccountStore.h"
#include "server/Ranks.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

using namespace oru;

class AccountStoreTest : public ::testing::Test {
protected:
    // ctest runs cases in parallel processes: each gets its own folder.
    test::TTempFolder FFolder { "oru-accounts-" };
    // Members initialise in declaration order, so this must stay below FFolder, whose path it
    // uses.
    std::string FPath = (FFolder / "accounts.db").string();
};

TEST_F(AccountStoreTest, NamesAreUniqueIgnoringCaseAndPasswordsAreHashed)
{
    TAccountStore store(FPath, TPasswordCost::Minimal());
    const TMember added = store.Add("Alice", "pa55word", 1, 46000.25, -60);
    EXPECT_THROW(store.Add("ALICE", "other", 1, 46000.0, 0), std::runtime_error);
    const auto found = store.Find("aLiCe");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->Id, added.Id);
    EXPECT_EQ(found->Name, "Alice");
    EXPECT_EQ(found->Registered, 46000.25);
    EXPECT_EQ(found->TimeBias, -60);
    const std::string hash = *store.PasswordHash("alice");
    EXPECT_EQ(hash.find("pa55word"), std::string::npos);
    EXPECT_TRUE(TAccountStore::CheckPassword(hash, "pa55word"));
    // One letter longer than the real password: a check that compared just the common prefix would
    // accept it.
    EXPECT_FALSE(TAccountStore::CheckPassword(hash, "pa55wordx"));
    store.SetPassword("Alice", "newone");
    EXPECT_TRUE(TAccountStore::CheckPassword(*store.PasswordHash("Alice"), "newone"));
    EXPECT_THROW(store.SetPassword("Nobody", "x"), std::runtime_error);
}

TEST_F(AccountStoreTest, StatisticsAndLogonDatesPersist)
{
    int32_t id = 0;
    {
        TAccountStore store(FPath, TPasswordCost::Minimal());
        id = store.Add("Bob", "pw", 3, 46000.0, 0).Id;
        // The two calls add up field by field: 1+0, 5+3, 1+0, 2+1 and 1+0 give the 1, 8, 1, 3 and
        // 1 expected below.
        store.AddStats(id, { 1, 5, 1, 2, 1 });
        store.AddStats(id, { 0, 3, 0, 1, 0 });
        store.RecordLogon(id, 46001.5);
    }
    TAccountStore reopened(FPath, TPasswordCost::Minimal());
    const auto bob = reopened.FindById(id);
    ASSERT_TRUE(bob);
    EXPECT_EQ(bob->Kind, 3);
    EXPECT_EQ(bob->Tokens, 1);
    EXPECT_EQ(bob->Points, 8);
    EXPECT_EQ(bob->Statistic, 1);
    EXPECT_EQ(bob->CaptionsSent, 3);
    EXPECT_EQ(bob->CaptionsWon, 1);
    EXPECT_EQ(bob->LastLogon, 46001.5);
}

TEST_F(AccountStoreTest, HostileNamesAreStoredAsData)
{
    TAccountStore store(FPath, TPasswordCost::Minimal());
    // Without a space and with 8 characters, this keeps the name rules, so the quote and bracket
    // do reach the database.
    store.Add("x');DROP", "pw", 1, 46000.0, 0);
    EXPECT_TRUE(store.Find("x'); DROP TABLE members;--") == std::nullopt);
    EXPECT_TRUE(store.Find("x');DROP"));
    // Spliced into the query text, this condition would hold for every row and find a member.
    EXPECT_TRUE(store.Find("' OR '1'='1") == std::nullopt);
}

TEST(AccountNames, Validity)
{
    for (const char* good : { "Alice", "a", "12345678901234567890", "Zoë" })
        EXPECT_TRUE(TAccountStore::IsValidName(good)) << good;
    // The third name has 21 characters, one more than the longest good one above; the reserved
    // names are refused in other letter cases too.
    for (const char* bad :
        { "", "two words", "123456789012345678901", "self", "Server", "PARSER", "tab\there" })
        EXPECT_FALSE(TAccountStore::IsValidName(bad)) << bad;
    EXPECT_FALSE(TAccountStore::IsValidPassword(""));
    // 17 characters are one too many; the 16 below are just allowed.
    EXPECT_FALSE(TAccountStore::IsValidPassword("12345678901234567"));
    EXPECT_TRUE(TAccountStore::IsValidPassword("1234567890123456"));
}

TEST(Ranks, LadderThresholdsAndGuests)
{
    struct Case {
        int32_t tokens;
        uint8_t kind;
        int32_t index;
        const char* abbrev;
    };
    // The pair 19 and 20 shows that a threshold belongs to the higher rank. Kind 2 goes before the
    // ladder: 500 tokens still give index -1.
    for (const Case& c : { Case { 0, 1, 0, "N" }, Case { 19, 1, 0, "N" }, Case { 20, 1, 1, "M" },
             Case { 50, 3, 2, "HM" }, Case { 20000, 1, 5, "HERO" }, Case { 500, 2, -1, "Freeloader" } }) {
        const TRank r = RankFor(c.tokens, c.kind);
        EXPECT_EQ(r.Index, c.index) << c.tokens;
        EXPECT_EQ(r.Abbrev, c.abbrev) << c.tokens;
    }
}
