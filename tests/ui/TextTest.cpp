#include "ui/Text.h"

#include <gtest/gtest.h>

namespace oru {
namespace {

TEST(UiText, EveryByteSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const QString shown = ToQ(all);
    ASSERT_EQ(shown.size(), 256);
    EXPECT_EQ(FromQ(shown), all);
}

TEST(UiText, CodePageCharacters)
{
    struct TCase {
        const char* bytes;
        QString text;
    };
    const TCase cases[] = {
        { "\x80", QString(QChar(0x20AC)) },
        { "\x9F", QString(QChar(0x0178)) },
        { "\x93Hi\x94", QString(QChar(0x201C)) + QStringLiteral("Hi") + QChar(0x201D) },
        { "caf\xE9", QStringLiteral("caf") + QChar(0xE9) },
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(ToQ(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(FromQ(c.text), c.bytes) << c.bytes;
    }
}

TEST(UiText, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach)
{
    EXPECT_EQ(FromQ(QString::fromUtf8("a\xE2\x98\x83"
                                      "b\xF0\x9F\x98\x80"
                                      "c")),
        "a?b?c");
}

} // namespace
} // namespace oru
