#include "engine/SlashCommands.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

using namespace oru;

namespace {

TEST(SlashSplit, TakeWordSkipsAndEatsSpacesOnly)
{
    struct Case {
        std::string text, word, rest;
    };
    for (const Case& c : { Case { "", "", "" }, Case { "   ", "", "" }, Case { "bob", "bob", "" },
             Case { "  bob   hello  you", "bob", "hello  you" },
             Case { "bob\thi there", "bob\thi", "there" } }) {
        std::string text = c.text;
        EXPECT_EQ(TakeWord(text), c.word) << c.text;
        EXPECT_EQ(text, c.rest) << c.text;
    }
}

TEST(SlashSplit, CommandWordIsLowerCaseAndRestKeepsInnerSpaces)
{
    std::string cmd, rest;
    SplitCommandLine("/MSG Bob  two  words", cmd, rest);
    EXPECT_EQ(cmd, "msg");
    EXPECT_EQ(rest, "Bob  two  words");
    SplitCommandLine("/", cmd, rest);
    EXPECT_EQ(cmd, "");
    EXPECT_EQ(rest, "");
    SplitCommandLine("/?", cmd, rest);
    EXPECT_EQ(cmd, "?");
}

struct DelayCase {
    const char* text;
    bool ok;
    int32_t value;
};

TEST(SlashSplit, DelaysAreDecimalOrDollarHexWithin32Bits)
{
    for (const DelayCase& c : { DelayCase { "0", true, 0 }, DelayCase { "120", true, 120 },
             DelayCase { "-5", true, -5 }, DelayCase { "+7", true, 7 }, DelayCase { "$1F", true, 31 },
             DelayCase { "$ff", true, 255 }, DelayCase { "$FFFFFFFF", true, -1 },
             DelayCase { "2147483647", true, 2147483647 }, DelayCase { "-2147483648", true, INT32_MIN },
             DelayCase { "2147483648", false, 0 }, DelayCase { "$100000000", false, 0 },
             DelayCase { "soon", false, 0 }, DelayCase { "12s", false, 0 }, DelayCase { "$", false, 0 },
             DelayCase { "-", false, 0 }, DelayCase { "0x10", false, 0 }, DelayCase { "", false, 0 } }) {
        int32_t value = 12345;
        EXPECT_EQ(ParseDelay(c.text, value), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(SlashSplit, ArgumentShapes)
{
    auto read
        = [](TSlashShape shape, const char* rest) { return ReadSlashArguments(shape, rest, "restart", 7); };
    auto a = read(TSlashShape::NameMessage, "Bob  hello there ");
    EXPECT_EQ(a.Name, "Bob");
    EXPECT_EQ(a.Text, "hello there ");
    EXPECT_EQ(a.RoomId, 7);
    EXPECT_EQ(read(TSlashShape::Name, "").Name, "");
    EXPECT_EQ(read(TSlashShape::RoomName, "  main hall ").Text, "main hall");
    a = read(TSlashShape::DelayMessage, "");
    EXPECT_EQ(a.Delay, 45);
    EXPECT_EQ(a.Text, "");
    a = read(TSlashShape::DelayMessage, "$10 back soon");
    EXPECT_EQ(a.Delay, 16);
    EXPECT_EQ(a.Text, "back soon");
    try {
        read(TSlashShape::DelayMessage, "soon please");
        FAIL() << "no error for a word that is not a number";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "[E] incorrect restart time specified: soon");
    }
}

TEST(SlashSplit, TableHoldsEveryCommandOnce)
{
    for (const auto& cmd : SlashCommands()) {
        EXPECT_EQ(FindSlashCommand(cmd.Name), &cmd) << cmd.Name;
        EXPECT_NE(cmd.Handler, nullptr) << cmd.Name;
    }
    EXPECT_EQ(FindSlashCommand("MSG"), nullptr);
}

} // namespace
