/*
 * Checks how LogLine and Quoted escape text: both write control bytes as \x and two hex digits,
 * and Quoted also adds quotes and escapes inner quotes and backslashes.
 */
#include "server/LogText.h"

#include <gtest/gtest.h>

using namespace oru;

TEST(LogText, ControlCharactersNeverReachTheLog)
{
    // The explicit length 7 keeps the NUL inside the string.
    const struct {
        std::string in;
        std::string line;
        std::string quoted;
    } cases[] = {
        { "Alice", "Alice", "\"Alice\"" },
        { "x\nlogon \"Root\"", "x\\x0Alogon \"Root\"", "\"x\\x0Alogon \\\"Root\\\"\"" },
        { "a\r\x1b[2J\x7f", "a\\x0D\\x1B[2J\\x7F", "\"a\\x0D\\x1B[2J\\x7F\"" },
        { std::string("nul\0end", 7), "nul\\x00end", "\"nul\\x00end\"" },
        { "back\\slash \xe9t\xe9", "back\\slash \xe9t\xe9", "\"back\\\\slash \xe9t\xe9\"" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LogLine(c.in), c.line);
        EXPECT_EQ(Quoted(c.in), c.quoted);
    }
}
