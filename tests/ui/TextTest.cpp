#include "ui/base/Text.h"

#include <gtest/gtest.h>

namespace oru {
namespace {

TEST(UiText, EveryByteIsOneCharacterAndSurvivesTheRoundTrip)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    const QString shown = ToQ(all);
    ASSERT_EQ(shown.size(), 256);
    EXPECT_EQ(shown[0x80], QChar(0x20AC));
    EXPECT_EQ(shown[0xE9], QChar(0xE9));
    EXPECT_EQ(FromQ(shown), all);
}

TEST(UiText, CharactersOutsideTheCodePageBecomeOneQuestionMarkEach)
{
    // The emoji is a surrogate pair in a QString, yet one character.
    EXPECT_EQ(FromQ(QString::fromUtf8("a\xE2\x98\x83"
                                      "b\xF0\x9F\x98\x80"
                                      "c")),
        "a?b?c");
}

} // namespace
} // namespace oru
