/*
 * Tests how a chat line is found to name the player and how such a line is then drawn. The first
 * two tests call the matching functions directly: NamesPlayer looks only at text and name, while
 * IsMention also weighs the kind of line and its sender. The fixture below goes the whole way,
 * from a delivered chat record through the client's message callback into the view, and inspects
 * the blocks of the resulting text document.
 */
#include "tests/ui_views/ViewsFixture.h"

#include "protocol/Codes.h"
#include "ui/base/Look.h"
#include "ui/views/ChatView.h"
#include "ui/views/Mentions.h"

#include <QTextBlock>
#include <QTextBrowser>

namespace oru::test {

namespace {

TEST(Mentions, TheNameCountsAsAWholeWordInAnyCase)
{
    struct TCase {
        const char* Text;
        const char* Name;
        bool Found;
    };
    // A letter, digit or underscore touching the name spoils a match, so "Ann2" and "ann_b" fail.
    // One failed hit must not end the search: in "no Ann2, Ann" the first is rejected and the
    // second counts. "x[Pip]y" matches because the name itself begins and ends with brackets,
    // which are not word characters. An empty name matches nothing, though a plain substring
    // search would find it everywhere.
    const TCase cases[] = {
        { "hi Ann", "Ann", true },
        { "ANN!", "Ann", true },
        { "ann, ready?", "Ann", true },
        { "(ann)", "Ann", true },
        { "Annabel is here", "Ann", false },
        { "Joanna waves", "Ann", false },
        { "ann_b is here", "Ann", false },
        { "Ann2 is another", "Ann", false },
        { "no Ann2, Ann", "Ann", true },
        { "dear Zoë", "Zoë", true },
        { "dear ZOË", "Zoë", true },
        { "Zoëlle", "Zoë", false },
        { "ask [Pip]!", "[Pip]", true },
        { "x[Pip]y", "[Pip]", true },
        { "", "Ann", false },
        { "Ann", "", false },
    };
    // The texts hold UTF-8 bytes and must be decoded before comparing, or the "Ë" and "ë" cases
    // would not be compared as single letters.
    for (const TCase& c : cases)
        EXPECT_EQ(NamesPlayer(QString::fromUtf8(c.Text), QString::fromUtf8(c.Name)), c.Found)
            << c.Text << " / " << c.Name;
}

TEST(Mentions, OnlyPublicAndActionLinesFromOthersCount)
{
    // The arguments are the kind, the sender, the text and the player's own name. A line fails if
    // its kind is wrong or if its sender is the player, even when the text does contain the name.
    EXPECT_TRUE(IsMention(mkPublic, "Ben", "hi Ann", "Ann"));
    EXPECT_TRUE(IsMention(mkAction, "Ben", "waves at ann", "Ann"));
    EXPECT_FALSE(IsMention(mkPublic, "Ann", "I am Ann", "Ann"));
    EXPECT_FALSE(IsMention(mkPublic, "ANN", "I am Ann", "Ann")) << "names are one whatever their case";
    EXPECT_FALSE(IsMention(mkPrivate, "self", "Ann here", "Ann"));
    EXPECT_FALSE(IsMention(mkPrivate, "Ben", "hi Ann", "Ann"));
    for (const uint8_t notice : { mkNotice, mkPrivateNotice, mkBroadcast, mkError, mkInfo })
        EXPECT_FALSE(IsMention(notice, "server", "*** Joins: Ann", "Ann")) << int(notice);
}

// A mention lies on the profile's colour with its text in a shade that reads there; the option off,
// the same line is drawn as any other.
class MentionLines : public ViewsTest {
protected:
    MentionLines()
    {
        View.resize(840, 220);
        View.show();
        // Lines reach the view only through this callback, so it is set before EnterRoom;
        // otherwise a line raised while entering would be missed.
        Client.OnMessage
            = [this](uint8_t kind, TOruMessage* message, const std::string& text, const std::string& sender,
                  int32_t room) { View.PrintMessage(kind, message, text, sender, room); };
        EnterRoom({ Room(4, "Game", 3, 10, gpIdle) });
    }
    void Say(uint8_t kind, const std::string& sender, const std::string& text)
    {
        TChatPayload line;
        line.Sender = sender;
        line.Text = text;
        DeliverRecord(scChat, line, RoomId(), 20, kind);
    }
    // Relies on the view leaving the newest line as the last block, with no empty block after it.
    QTextBlock LastLine() const { return View.mMessages->document()->lastBlock(); }
    TChatView View { Client, Profile, Host };
};

TEST_F(MentionLines, AreDrawnOnTheMentionColourWhileTheOptionIsOn)
{
    // Light text on the light band would not read: the text takes a darker shade of itself.
    Profile.ChatFont.Color = 0x00F0E0E0;
    // The low byte is red: 0x00C0FFFF splits into blue C0, green FF and red FF, which is the
    // QColor(0xFF, 0xFF, 0xC0) expected below.
    Profile.Together.MentionColor = 0x00C0FFFF; // #FFFFC0
    Say(mkPublic, "Ben", "tester, look");
    const QTextBlock line = LastLine();
    EXPECT_EQ(line.blockFormat().background().color(), QColor(0xFF, 0xFF, 0xC0));
    const QColor text = line.begin().fragment().charFormat().foreground().color();
    // Only the contrast is fixed, not the exact shade, so the way of darkening may change as long
    // as the result stays readable.
    EXPECT_GE(ContrastRatio(text, QColor(0xFF, 0xFF, 0xC0)), ReadableContrast);

    Say(mkPublic, "Ben", "nobody here");
    // Asks for the property itself, since a block without a background still returns a default
    // brush whose colour proves nothing.
    EXPECT_FALSE(LastLine().blockFormat().hasProperty(QTextFormat::BackgroundBrush));

    // Reprinted (a new look, another room and back) the mention keeps its band.
    View.ReprintMessages();
    // The plain line was printed last, so the mention is one block above it. Block numbers start
    // at 0: with 5 blocks the last is 4 and the mention is 3, which is blockCount() - 2.
    EXPECT_TRUE(View.mMessages->document()
                    ->findBlockByNumber(View.mMessages->document()->blockCount() - 2)
                    .blockFormat()
                    .hasProperty(QTextFormat::BackgroundBrush));

    Profile.Together.Mentions = false;
    // The option is applied when lines are drawn, so the test reprints before it looks, then walks
    // the whole document to see that no band is left.
    View.ReprintMessages();
    for (QTextBlock b = View.mMessages->document()->begin(); b.isValid(); b = b.next())
        EXPECT_FALSE(b.blockFormat().hasProperty(QTextFormat::BackgroundBrush)) << b.text().toStdString();
}

} // namespace
} // namespace oru::test
