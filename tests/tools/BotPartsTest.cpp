/*
 * Checks the JSON line writer against one exact string, and the option parser with a table of
 * command lines and a test of the parsed fields. Each table row passes its arguments and an
 * environment password to the parser and expects either acceptance or one exact reason.
 */
#include "tools/bot/BotOptions.h"
#include "tools/bot/JsonLine.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

using namespace oru;

namespace {

TEST(BotText, JsonEscapesAndNests)
{
    TJsonLine inner("");
    inner.Text("author", "a\"b\\c").Int("votes", 2);
    TJsonLine line("Message");
    line.Text("text", "x\ny\x01\xE9")
        .Null("display")
        .Bool("ok", true)
        .Raw("captions", "[" + inner.Object() + "]");
    EXPECT_EQ(line.Object(),
        "{\"event\":\"Message\",\"text\":\"x\\ny\\u0001\u00E9\",\"display\":null,\"ok\":true,"
        "\"captions\":[{\"author\":\"a\\\"b\\\\c\",\"votes\":2}]}");
}

struct OptionCase {
    const char* name;
    std::vector<std::string> args;
    // Handed over as the parser's second argument; nullptr means no password from the environment.
    const char* env;
    const char* error; // nullptr: parses
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// OptionCase. A failing row is then shown by its name.
void PrintTo(const OptionCase& c, std::ostream* os)
{
    *os << c.name;
}

class BotOptionLines : public ::testing::TestWithParam<OptionCase> { };

TEST_P(BotOptionLines, AcceptOrRefuseWithReason)
{
    const OptionCase& c = GetParam();
    if (c.error == nullptr) {
        EXPECT_NO_THROW(ParseBotOptions(c.args, c.env));
        return;
    }
    try {
        ParseBotOptions(c.args, c.env);
        // Reached only when the parser did not throw. An exception of another type is not caught
        // below and fails the test as well.
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        // The whole message is compared, so a change of wording in the parser needs the same
        // change in the table.
        EXPECT_EQ(std::string(e.what()), c.error);
    }
}

// The row with both accounts has no password either, so it also fixes the order of the checks: the
// exclusion is reported before the missing password. Port 99999 is refused because ports end at
// 65535.
INSTANTIATE_TEST_SUITE_P(Lines, BotOptionLines,
    ::testing::Values(OptionCase { "member", { "--user", "bob", "--password", "pw" }, nullptr, nullptr },
        OptionCase { "member password from env", { "--user", "bob" }, "pw", nullptr },
        OptionCase { "guest", { "--guest", "g", "--server", "h:1", "--play", "--script" }, nullptr, nullptr },
        OptionCase { "no account", { "--script" }, nullptr, "--user or --guest is needed" },
        OptionCase { "both accounts", { "--user", "a", "--guest", "b" }, nullptr,
            "--user and --guest exclude each other" },
        OptionCase { "member without password", { "--user", "a" }, nullptr,
            "--user needs --password or ORU_BOT_PASSWORD" },
        OptionCase { "guest with password", { "--guest", "a", "--password", "x" }, nullptr,
            "a guest logs on without --password" },
        OptionCase { "both servers", { "--guest", "a", "--server", "h:1", "--address-list", "http://x/" },
            nullptr, "--address-list and --server exclude each other" },
        OptionCase { "bad port", { "--guest", "a", "--server", "h:99999" }, nullptr,
            "--server has no valid port in \"h:99999\"" },
        OptionCase { "no port", { "--guest", "a", "--server", "host" }, nullptr,
            "--server needs HOST:PORT, got \"host\"" },
        OptionCase { "missing value", { "--guest" }, nullptr, "--guest needs a value" },
        OptionCase { "unknown", { "--guest", "a", "--fast" }, nullptr, "unknown option \"--fast\"" }));

TEST(BotOptions, FieldsAsGiven)
{
    // The brackets keep the colons of an IPv6 address apart from the one before the port, and the
    // parsed host must come without them.
    const TBotOptions o = ParseBotOptions({ "--server", "[::1]:6000", "--store", "/tmp/s", "--user", "bob",
                                              "--password", "pw", "--room", "Main Hall" },
        nullptr);
    EXPECT_EQ(o.ServerHost, "::1");
    EXPECT_EQ(o.ServerPort, 6000);
    EXPECT_EQ(o.Store, "/tmp/s");
    EXPECT_EQ(o.User, "bob");
    EXPECT_EQ(o.Password, "pw");
    EXPECT_FALSE(o.Guest);
    EXPECT_EQ(o.Room, "Main Hall");
    EXPECT_FALSE(o.Play);
    EXPECT_FALSE(o.Reconnect);
    // Shows that the flag is really read, as the options above only prove that it is off when not
    // given.
    EXPECT_TRUE(ParseBotOptions({ "--guest", "g", "--reconnect" }, nullptr).Reconnect);
}

} // namespace
