/*
 * Checks the conversions between Windows-1252 and UTF-8, first byte by byte, then on whole texts.
 * Round trips cover all 256 byte values, and one table of texts must convert equally in both
 * directions. A second table runs only from UTF-8, since a question mark or a malformed input
 * cannot lead back to its source.
 */
#include "protocol/Cp1252.h"

#include <gtest/gtest.h>

#include <string>

using namespace oru;

namespace {

std::string EveryByte()
{
    std::string all;
    // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    return all;
}

TEST(Cp1252, EveryByteSurvivesTheRoundTrip)
{
    const std::string all = EveryByte();
    for (const char c : all) {
        // Where char is signed, 0x80 and above are negative, so the byte is made unsigned before
        // it is converted or printed.
        const auto b = static_cast<unsigned char>(c);
        EXPECT_EQ(CodePointToCp1252(Cp1252ToCodePoint(b)), c) << int(b);
    }
    EXPECT_EQ(Utf8ToCp1252(Cp1252ToUtf8(all)), all);
}

TEST(Cp1252, UndefinedBytesStandForTheirC1Controls)
{
    for (const unsigned char b : { 0x81, 0x8D, 0x8F, 0x90, 0x9D })
        EXPECT_EQ(Cp1252ToCodePoint(b), char32_t(b)) << int(b);
    // A C1 control whose byte the code page defines otherwise has no byte of its own.
    EXPECT_EQ(CodePointToCp1252(0x80), '?');
    EXPECT_EQ(CodePointToCp1252(0x9F), '?');
}

// Texts the code page holds, converted both ways.
struct TextCase {
    const char* name;
    std::string cp1252;
    std::string utf8;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase.
void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

class Cp1252Texts : public ::testing::TestWithParam<TextCase> { };

TEST_P(Cp1252Texts, ConvertBothWays)
{
    const TextCase& c = GetParam();
    EXPECT_EQ(Cp1252ToUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
    EXPECT_TRUE(IsUtf8(c.utf8));
}

// A hex escape takes in every hex digit after it, so a letter from a to f right behind one needs a
// split literal. The names become test names: letters, digits and underscores only, without
// duplicates.
INSTANTIATE_TEST_SUITE_P(CodePage, Cp1252Texts,
    ::testing::Values(TextCase { "Empty", "", "" }, TextCase { "Ascii", "Hi there!", "Hi there!" },
        TextCase { "Euro", "\x80", "\u20AC" }, TextCase { "LastHighByte", "\x9F", "\u0178" },
        TextCase { "CurlyQuotes", "\x93Hi\x94", "\u201CHi\u201D" },
        TextCase { "Latin1", "caf\xE9 \xFF", "caf\u00E9 \u00FF" },
        TextCase { "TradeMarkAndDash", "\x99\x96", "\u2122\u2013" },
        TextCase { "UndefinedByte", "a\x81z", "a\u0081z" }),
    [](const auto& info) { return info.param.name; });

// UTF-8 in, Windows-1252 out: characters the code page lacks, and text that is not UTF-8 at all.
struct Utf8Case {
    const char* name;
    std::string utf8;
    std::string cp1252;
};

void PrintTo(const Utf8Case& c, std::ostream* os)
{
    *os << c.name;
}

class Utf8Texts : public ::testing::TestWithParam<Utf8Case> { };

TEST_P(Utf8Texts, BecomeTheExpectedBytes)
{
    const Utf8Case& c = GetParam();
    EXPECT_EQ(Utf8ToCp1252(c.utf8), c.cp1252);
    // Every case here holds characters past ASCII: it converts exactly when it is well-formed.
    EXPECT_EQ(IsUtf8(c.utf8), c.utf8 != c.cp1252);
}

// Malformed input comes back whole, not just its bad part: E2 needs two continuation bytes, so "ok
// \xE2\x82" returns unchanged. F4 90 80 80 would be U+110000, one past the last code point.
INSTANTIATE_TEST_SUITE_P(FromUtf8, Utf8Texts,
    ::testing::Values(Utf8Case { "LackedCharacter", "\u20AC \u00E9 \u4E2D", "\x80 \xE9 ?" },
        Utf8Case { "FourByteCharacterIsOneQuestionMark", "a\u2603b\U0001F600c", "a?b?c" },
        Utf8Case { "FourByteCharacterLast", "end \U0001F600", "end ?" },
        Utf8Case { "LoneLatin1ByteIsTakenAsItIs", "caf\xE9", "caf\xE9" },
        Utf8Case { "OverlongForm", "\xC0\xAF", "\xC0\xAF" },
        Utf8Case { "CutShort", "ok \xE2\x82", "ok \xE2\x82" },
        Utf8Case { "BadContinuation", "\xE2(\xAC", "\xE2(\xAC" },
        Utf8Case { "Surrogate", "x\xED\xA0\x80", "x\xED\xA0\x80" },
        Utf8Case { "BeyondUnicode", "\xF4\x90\x80\x80", "\xF4\x90\x80\x80" },
        Utf8Case { "InvalidLeadByte", "\xF8\x88\x80\x80\x80", "\xF8\x88\x80\x80\x80" }),
    [](const auto& info) { return info.param.name; });

} // namespace
