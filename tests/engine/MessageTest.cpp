/*
 * Checks the full text shown for a chat message and the time put before it. One parameterized test
 * builds a message from each table row and compares the whole line, so brackets and spacing count
 * too. A separate test gives day fractions to the time prefix alone.
 */
#include "engine/OruMessage.h"

#include <gtest/gtest.h>

#include <string>

using namespace oru;

namespace {

// 9 * 60 + 5 is 545 of the day's 1440 minutes. The extra 0.4 second keeps the value past the start
// of that minute, since 545 / 1440 has no exact double.
constexpr double NineOhFive = 46000.0 + (9 * 60 + 5) / 1440.0 + 0.4 / 86400.0;

struct FormCase {
    const char* name;
    uint8_t kind;
    const char* sender;
    const char* recipient;
    bool includeTime;
    const char* display;
};

void PrintTo(const FormCase& c, std::ostream* os)
{
    *os << c.name;
}

class DisplayForms : public ::testing::TestWithParam<FormCase> { };

TEST_P(DisplayForms, ExactText)
{
    const FormCase& c = GetParam();
    TOruMessage m(nullptr, NineOhFive, c.sender, c.recipient, "hi there", 5, c.kind);
    EXPECT_EQ(FormatDisplayText(m, "Me", c.includeTime), c.display);
}

// The flag decides about the time for kinds 1, 2 and 4. Kinds 0 and 3 show it though the flag is
// false, and kinds 5, 6 and the unknown 9 give the bare text though it is true.
INSTANTIATE_TEST_SUITE_P(Kinds, DisplayForms,
    ::testing::Values(FormCase { "public", 1, "bob", "", false, "<bob> hi there" },
        FormCase { "public with time", 1, "bob", "", true, "[09:05] <bob> hi there" },
        FormCase { "public from server", 1, "server", "", false, "<ORU server> hi there" },
        FormCase { "private echo", 2, "self", "Ann", false, "*MSG* to <Ann> hi there" },
        FormCase { "private echo with time", 2, "self", "Ann", true, "[09:05] *MSG* to <Ann> hi there" },
        FormCase { "private from self", 2, "Me", "bob", false, "*MSG* from self hi there" },
        FormCase { "private from other", 2, "bob", "Me", false, "*MSG* from <bob> hi there" },
        FormCase {
            "private from server", 2, "server", "Me", true, "[09:05] *MSG* from <ORU server> hi there" },
        FormCase { "action", 4, "bob", "", false, "* bob hi there" },
        FormCase { "action with time", 4, "bob", "", true, "[09:05] * bob hi there" },
        FormCase { "notice always timed", 0, "server", "", false, "[09:05] *** hi there" },
        FormCase { "private notice", 3, "bob", "Me", false, "[09:05] *** hi there" },
        FormCase { "broadcast", 7, "admin", "", true, "[09:05] *** hi there" },
        FormCase { "error", 5, "ORU server", "", true, "hi there" },
        FormCase { "local line", 6, "parser", "", true, "hi there" },
        FormCase { "unknown kind", 9, "bob", "", true, "hi there" }));

TEST(MessageTime, HourAndMinuteOfTheDay)
{
    EXPECT_EQ(MessageTimePrefix(NineOhFive), "[09:05] ");
    EXPECT_EQ(MessageTimePrefix(46000.0), "[00:00] ");
    // 59.9 seconds into the last minute must still read 23:59: seconds are dropped, not rounded
    // up.
    EXPECT_EQ(MessageTimePrefix(46000.0 + (23 * 60 + 59) / 1440.0 + 59.9 / 86400.0), "[23:59] ");
    EXPECT_EQ(MessageTimePrefix(46000.0 + 13.5 / 24.0), "[13:30] ");
}

} // namespace
