/*
 * Tests the chat view: its log, its message line with the history, and its list of users with the
 * popup menu. Lines reach the log either by a direct PrintMessage() call or as a server frame that
 * the client stores and reports through OnMessage. That difference matters, since a reprint brings
 * back stored lines only. The user list changes when FillUsersList() is called after a delivery,
 * and the popup's items when PrepareUsersPopup() is called after a selection.
 */
#include "tests/support/UrlRecorder.h"
#include "tests/ui_views/ViewsFixture.h"

#include "engine/OruClientRoom.h"
#include "engine/OruMessage.h"
#include "ui/base/Text.h"
#include "ui/views/ChatView.h"

#include <QAction>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <functional>

namespace oru::test {

namespace {

class ChatViewTest : public ViewsTest {
protected:
    ChatViewTest()
    {
        Profile.JoinLeaveColor = 0x00112233; // #332211, apart from the server colour
        // Set before ApplySettings(), so the view takes it over; the action case in the table of
        // kinds counts on italics.
        Profile.MeItalic = true;
        View.ApplySettings();
        View.resize(840, 220);
        View.show();
        // Links the view to host and client in the way its owner would: requests for the focus
        // come back to the message line, and each reported message is printed.
        Host.OnFocusMessageEdit = [this](bool restore) { View.FocusMessageEdit(restore); };
        Client.OnMessage
            = [this](uint8_t kind, TOruMessage* message, const std::string& text, const std::string& sender,
                  int32_t room) { View.PrintMessage(kind, message, text, sender, room); };
        // Room 4 becomes the current one and room 9 serves as the other room. Entering prints
        // nothing, so tests can count log lines from zero.
        EnterRoom({ Room(4, "Game", 3, 10, gpIdle), Room(9, "Other", 1, 10) });
    }

    QTextBlock LastLine() const { return View.mMessages->document()->lastBlock(); }
    // Reads the first fragment of the line, so it needs a line with text in it. It says nothing
    // about later fragments in another format, such as links.
    QTextCharFormat LastFormat() const { return LastLine().begin().fragment().charFormat(); }
    int Lines() const
    {
        // A QTextDocument has at least one block even when it is empty, so the block count alone
        // would report one line for an empty log.
        return View.mMessages->document()->isEmpty() ? 0 : View.mMessages->document()->blockCount();
    }
    // Sends a bare key press without text. That serves Return and the arrows; text is put in with
    // setText() instead.
    void Key(int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(View.eMessage, &press);
    }
    // Replaces whatever was in the line and presses Return, which sends it unless it is blank.
    void Type(const QString& text)
    {
        View.eMessage->setText(text);
        Key(Qt::Key_Return);
    }
    // Looks the row up at the time of the call, since rows move when points change. Gives -1 for a
    // name that is not listed, so use the result only for users known to be there.
    int Row(const QString& name) const
    {
        for (int row = 0; row < View.lvUsers->rowCount(); ++row) {
            if (View.lvUsers->item(row, 0)->text() == name)
                return row;
        }
        return -1;
    }
    void SelectUser(const QString& name) { View.lvUsers->selectRow(Row(name)); }

    TChatView View { Client, Profile, Host };
};

// One call of PrintMessage() with the line and look it has to produce. Color points to a member,
// not to a value, so the colour is read from the fixture's profile while the test runs.
struct PrintCase {
    const char* Name;
    uint8_t Kind;
    const char* Sender;
    const char* Text;
    bool OtherRoom;
    QString Line; // empty: nothing is printed
    TColor TUserProfile::*Color; // nullptr: the chat font's colour
    bool Bold;
    bool Italic;
};
// Lets googletest print the case by its name instead of dumping its bytes.
void PrintTo(const PrintCase& c, std::ostream* os)
{
    *os << c.Name;
}

class ChatKinds : public ChatViewTest, public ::testing::WithParamInterface<PrintCase> { };

TEST_P(ChatKinds, EachKindHasItsTextColourAndStyle)
{
    const PrintCase& c = GetParam();
    // The message pointer is null, so the view has to work from kind, text and sender alone. Room
    // 9 stands in for a room the user is not in.
    View.PrintMessage(c.Kind, nullptr, c.Text, c.Sender, c.OtherRoom ? 9 : RoomId());
    if (c.Line.isEmpty()) {
        EXPECT_EQ(Lines(), 0);
        return;
    }
    ASSERT_EQ(Lines(), 1);
    EXPECT_EQ(LastLine().text(), c.Line);
    const QTextCharFormat format = LastFormat();
    // The kind's colour, in the shade that reads on the log's background.
    const QColor content = View.mMessages->palette().color(QPalette::Base);
    // The expected colour goes through the same adjustment as the view's, because a profile colour
    // that is hard to read on the background is not used as it is.
    EXPECT_EQ(format.foreground().color(),
        ReadableOn(ToQColor(c.Color ? Profile.*c.Color : Profile.ChatFont.Color), content));
    EXPECT_EQ(format.font().bold(), c.Bold);
    EXPECT_EQ(format.font().italic(), c.Italic);
    EXPECT_EQ(format.font().family(), "Arial");
    EXPECT_EQ(format.font().pointSize(), 10);
}

// Public lines and actions of another room are dropped, while private messages and errors appear
// whatever the room. Help lines that begin with a slash are bold. Joins and leaves are told apart
// by their text, as the same kind of notice takes the server's colour otherwise. The sender
// "server" is shown as "ORU server", and an unknown kind prints nothing.
INSTANTIATE_TEST_SUITE_P(Chat, ChatKinds,
    ::testing::Values(PrintCase { "public", mkPublic, "ann", "hi", false, "hi", nullptr, false, false },
        PrintCase { "public of another room", mkPublic, "ann", "hi", true, "", nullptr, false, false },
        PrintCase { "action", mkAction, "ann", "waves", false, "waves", &TUserProfile::MeColor, false, true },
        PrintCase { "action of another room", mkAction, "ann", "waves", true, "", nullptr, false, false },
        PrintCase { "private received", mkPrivate, "ann", "psst", true, "*MSG* <ann> psst",
            &TUserProfile::PrivateFromColor, false, false },
        PrintCase { "private sent", mkPrivate, "self", "psst", false, "*MSG* <self> psst",
            &TUserProfile::PrivateToColor, false, false },
        PrintCase { "error", mkError, "parser", "oops", true, "[parser] oops", &TUserProfile::ErrorsColor,
            false, false },
        PrintCase { "help command line", mkInfo, "parser", "/join RoomName", false, "/join RoomName",
            &TUserProfile::ServerColor, true, false },
        PrintCase { "help text line", mkInfo, "parser", "Join to room RoomName.", false,
            "Join to room RoomName.", &TUserProfile::ServerColor, false, false },
        PrintCase { "joins", mkNotice, "ann", "*** Joins: ann", false, "[ann] *** Joins: ann",
            &TUserProfile::JoinLeaveColor, false, false },
        PrintCase { "leave", mkBroadcast, "ann", "*** Leave: ann", false, "[ann] *** Leave: ann",
            &TUserProfile::JoinLeaveColor, false, false },
        PrintCase { "profile saved", mkNotice, "ORU server", "Profile was updated successfully", false,
            "[ORU server] Profile was updated successfully", &TUserProfile::ServerColor, false, false },
        PrintCase { "the server's own name", mkPrivateNotice, "server", "bye", false, "[ORU server] bye",
            &TUserProfile::ServerColor, false, false },
        PrintCase { "unknown kind", 8, "ann", "x", false, "", nullptr, false, false }));

// The host gets the bare text, without the "[ORU server]" prefix the log would add, since the
// dialog shows the error in its own way.
TEST_F(ChatViewTest, ErrorsReachTheProfileDialog)
{
    View.PrintMessage(mkError, nullptr, "Bad photo", "ORU server", -1);
    ASSERT_EQ(Host.ProfileErrors.size(), 1u);
    EXPECT_EQ(Host.ProfileErrors[0], "Bad photo");
}

TEST_F(ChatViewTest, StoredLinesPrintTheirDisplayTextAndReprintInOrder)
{
    TChatPayload line;
    line.Sender = "ann";
    line.Text = "hello";
    // Takes the full path: the frame is stored by the client, which then has the view print it.
    // Only such lines carry the "<ann>" or "* ann" in front.
    DeliverRecord(scChat, line, RoomId(), 12, mkPublic);
    line.Text = "<b>bold</b><img src=\"x.png\">";
    DeliverRecord(scChat, line, RoomId(), 12, mkAction);
    ASSERT_EQ(Lines(), 2);
    EXPECT_EQ(View.mMessages->document()->firstBlock().text(), "<ann> hello");
    EXPECT_EQ(LastLine().text(), "* ann <b>bold</b><img src=\"x.png\">");
    View.ReprintMessages();
    // Still two lines, not four: a reprint empties the log before it writes the stored messages
    // again.
    EXPECT_EQ(Lines(), 2);
    EXPECT_EQ(LastLine().text(), "* ann <b>bold</b><img src=\"x.png\">");
    // The text alone would not reveal markup that was interpreted in part, so the formats are
    // checked as well: no fragment may be an image or bold.
    for (auto it = LastLine().begin(); !it.atEnd(); ++it) {
        EXPECT_FALSE(it.fragment().charFormat().isImageFormat());
        EXPECT_FALSE(it.fragment().charFormat().fontWeight() > QFont::Normal);
    }
}

TEST_F(ChatViewTest, SettingsReprintTheLogOnlyWhenItsLookChanged)
{
    TChatPayload line;
    line.Sender = "ann";
    line.Text = "hello";
    DeliverRecord(scChat, line, RoomId(), 12, mkPublic);
    // A line the store does not hold shows whether the log was printed again.
    View.PrintMessage(mkInfo, nullptr, "unstored", "parser", -1);
    ASSERT_EQ(Lines(), 2);
    // Flipping the send button is the control case. The unstored line has to survive it, or the
    // log was rebuilt for nothing and the user could lose lines.
    Profile.ShowSendButton = !Profile.ShowSendButton;
    View.ApplySettings();
    EXPECT_EQ(Lines(), 2) << "a setting the lines do not show reprinted the log";

    struct Change {
        const char* Name;
        std::function<void()> Apply;
    };
    // Each entry changes a value relative to the current one, so it differs whatever the default
    // is. The XOR with 0x00ffffff inverts the three colour channels.
    const Change changes[] = {
        { "chat font size", [this] { Profile.ChatFont.Size += 2; } },
        { "server colour", [this] { Profile.ServerColor ^= 0x00ffffff; } },
        { "italic actions", [this] { Profile.MeItalic = !Profile.MeItalic; } },
        { "time before names", [this] { Profile.IncludeTimeBeforeName = !Profile.IncludeTimeBeforeName; } },
        { "mention band", [this] { Profile.Together.Mentions = !Profile.Together.Mentions; } },
        { "mention colour", [this] { Profile.Together.MentionColor ^= 0x00ffffff; } },
    };
    for (const Change& change : changes) {
        change.Apply();
        View.ApplySettings();
        // One line left means that the log was rebuilt from the store, which knows the chat line
        // but not the unstored one.
        EXPECT_EQ(Lines(), 1) << change.Name;
        // The expected text is asked from the client after the change, because putting the time
        // before names alters the line itself.
        EXPECT_EQ(View.mMessages->document()->firstBlock().text(),
            ToQ(Client.DisplayText(Client.CurrentRoom()->Messages(0))))
            << change.Name;
        // Puts the marker line back for the next change; without it the count would be 1 whether
        // or not a reprint took place.
        View.PrintMessage(mkInfo, nullptr, "unstored", "parser", -1);
    }
}

TEST_F(ChatViewTest, TheLogKeepsItsNewestLinesAsManyAsTheStore)
{
    const int bound = static_cast<int>(TOruClientRoom::MaxMessages);
    for (int i = 0; i < bound + 25; ++i)
        View.PrintMessage(mkInfo, nullptr, "line " + std::to_string(i), "parser", -1);
    // The lines of one turn of the event loop are trimmed together, when it ends.
    QCoreApplication::processEvents();
    EXPECT_EQ(Lines(), bound);
    EXPECT_EQ(View.mMessages->document()->firstBlock().text(), QStringLiteral("line 25"));
    EXPECT_EQ(LastLine().text(), QStringLiteral("line %1").arg(bound + 24));

    // A flood within one turn never holds more than twice the bound meanwhile.
    int most = 0;
    // The log starts full here and no events run in the loop, so the trimming at the end of the
    // turn cannot help. Staying within 2 * bound requires the view to trim while it prints, too.
    for (int i = 0; i < 3 * bound; ++i) {
        View.PrintMessage(mkInfo, nullptr, "flood " + std::to_string(i), "parser", -1);
        most = std::max(most, Lines());
    }
    EXPECT_LE(most, 2 * bound);
    QCoreApplication::processEvents();
    EXPECT_EQ(Lines(), bound);
    EXPECT_EQ(LastLine().text(), QStringLiteral("flood %1").arg(3 * bound - 1));
}

TEST_F(ChatViewTest, ReprintWithoutARoomEmptiesTheLog)
{
    View.PrintMessage(mkInfo, nullptr, "line", "parser", -1);
    // A leave notice for the own id takes the user out of the room. With no current room there are
    // no stored messages to print, and the old lines must not stay behind.
    Deliver(scUserLeft, WriteRecord(User(OwnId, OwnName, 0)), RoomId(), OwnId);
    View.ReprintMessages();
    EXPECT_EQ(Lines(), 0);
}

// Each expected link gives start, length and address. The first two describe the text as it stands
// in the line, while the address is what opens.
struct LinkCase {
    const char* Name;
    QString Line;
    std::vector<TChatLink> Links;
};
void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.Name;
}

// Needs neither view nor server, as FindLinks() works on a string alone.
class ChatLinks : public ::testing::TestWithParam<LinkCase> { };

TEST_P(ChatLinks, OnlyWebAndMailAddressesBecomeLinks)
{
    // Compares the whole list, so an additional link fails the test as well as a missing one.
    EXPECT_EQ(FindLinks(GetParam().Line), GetParam().Links);
}

INSTANTIATE_TEST_SUITE_P(Chat, ChatLinks,
    ::testing::Values(LinkCase { "http, closing full stop", "see http://example.com/a.",
                          { { 4, 20, "http://example.com/a" } } },
        LinkCase {
            "https in capitals", "HTTPS://Example.org/x?y=1", { { 0, 25, "https://example.org/x?y=1" } } },
        LinkCase { "mailto", "write mailto:ann@example.com!", { { 6, 22, "mailto:ann@example.com" } } },
        LinkCase { "www opens as http", "(www.example.com)", { { 1, 15, "http://www.example.com" } } },
        LinkCase {
            "two links", "http://a.b and http://c.d", { { 0, 10, "http://a.b" }, { 15, 10, "http://c.d" } } },
        LinkCase { "javascript", "javascript:alert(1)", {} }, LinkCase { "file", "file:///etc/passwd", {} },
        LinkCase { "ftp", "ftp://example.com", {} }, LinkCase { "inside a word", "xhttp://a.b", {} },
        LinkCase { "prefix alone", "http:// nothing", {} },
        LinkCase { "mailto without address", "mailto:nobody", {} },
        LinkCase { "quote ends the link", "http://a.b\"onclick=x", { { 0, 10, "http://a.b" } } }));

TEST_F(ChatViewTest, LinksInTheLogCarryTheirAddressOnly)
{
    View.PrintMessage(mkInfo, nullptr, "go to https://example.org now", "parser", -1);
    std::vector<QString> anchors;
    // The words around the address must not be part of the anchor. One anchor fragment is
    // expected, so a link split in two would fail.
    for (auto it = LastLine().begin(); !it.atEnd(); ++it) {
        if (it.fragment().charFormat().isAnchor())
            anchors.push_back(it.fragment().charFormat().anchorHref());
    }
    EXPECT_EQ(anchors, std::vector<QString> { "https://example.org" });
    // The check is repeated on the URL itself, apart from the search in the text, so a link that
    // came about in another way is refused as well.
    EXPECT_FALSE(IsOpenableLink(QUrl("javascript:alert(1)")));
    EXPECT_FALSE(IsOpenableLink(QUrl("file:///etc/passwd")));
}

TEST_F(ChatViewTest, ClickedLinksOpenThroughTheSystemHandlerOnlyForWebAndMail)
{
    TUrlRecorder recorder;
    const char* schemes[] = { "http", "https", "mailto", "javascript", "file", "ftp" };
    // The refused schemes get the recorder too. If the view passed one on, it would be recorded
    // and fail the comparison instead of starting a program on the test machine.
    for (const char* scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "Open");
    // The last address has an allowed scheme but no host, and it has to be refused like the other
    // schemes.
    for (const char* address : { "https://example.org/a", "mailto:ann@example.org", "javascript:alert(1)",
             "file:///etc/passwd", "ftp://example.org", "http://" })
        emit View.mMessages->anchorClicked(QUrl(address));
    // Must happen before recorder goes out of scope, because QDesktopServices keeps a pointer to
    // it.
    for (const char* scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
    EXPECT_EQ(recorder.Opened,
        (std::vector<QUrl> { QUrl("https://example.org/a"), QUrl("mailto:ann@example.org") }));
}

TEST_F(ChatViewTest, MessageLineIsCutAt2000WithTheCaretAtTheEnd)
{
    // One character over the limit: the surplus is dropped and the caret stands after the last one
    // kept, at 2000.
    View.eMessage->setText(QString(2001, 'm'));
    EXPECT_EQ(View.eMessage->text().size(), 2000);
    EXPECT_EQ(View.eMessage->cursorPosition(), 2000);
}

TEST_F(ChatViewTest, BlankLineKeepsSendDisabledAndSendsNothing)
{
    View.eMessage->setText("   ");
    EXPECT_FALSE(View.btSend->isEnabled());
    // Return takes another way than the button, so the disabled button alone does not prove that a
    // blank line is held back. The blanks also stay in the line.
    Key(Qt::Key_Return);
    EXPECT_EQ(View.eMessage->text(), "   ");
    EXPECT_TRUE(SentBeforeBarrier(csChat).empty());
    // Blanks around a word do not make the line blank, so Send becomes available.
    View.eMessage->setText(" x ");
    EXPECT_TRUE(View.btSend->isEnabled());
}

TEST_F(ChatViewTest, ASkinnedSendButtonTakesThePlainOnesPlace)
{
    auto* skinned = new QPushButton("Skinned");
    // The button is put under pSend, and as a child it is deleted by Qt along with it. It also
    // takes on the current state at once: the line is empty, so it is disabled.
    View.UseSendButton(skinned);
    EXPECT_EQ(View.btSend, skinned);
    EXPECT_EQ(skinned->parentWidget(), View.pSend);
    EXPECT_FALSE(skinned->isEnabled());
    View.eMessage->setText("via the skinned button");
    EXPECT_TRUE(skinned->isEnabled());
    skinned->click();
    // Exactly one frame shows that the click is connected once. Sending empties the line, which
    // disables the button again.
    EXPECT_EQ(SentFrames(csChat).size(), 1u);
    EXPECT_FALSE(skinned->isEnabled());
}

TEST_F(ChatViewTest, EnterSendsTheLineUntrimmedAndEmptiesIt)
{
    // The leading blanks are part of the test: blanks decide whether a line may be sent, but they
    // are not cut from what is sent.
    Type("  hello there");
    const auto sent = SentFrames(csChat);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Param(), mkPublic);
    EXPECT_EQ(sent[0].Header().RoomId, RoomId());
    const auto payload = ReadRecord<TChatPayload>(sent[0]);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->Text, "  hello there");
    EXPECT_EQ(View.eMessage->text(), "");
    EXPECT_FALSE(View.btSend->isEnabled());
    // focusWidget() of the view works even when its window is not active, where hasFocus() would
    // be false.
    EXPECT_EQ(View.focusWidget(), View.eMessage);
}

TEST_F(ChatViewTest, HistoryKeysRecallSentLines)
{
    Key(Qt::Key_Up);
    EXPECT_EQ(View.eMessage->text(), "");
    View.eMessage->setText("draft");
    Key(Qt::Key_Up); // nothing in the history: the line stays
    EXPECT_EQ(View.eMessage->text(), "draft");
    // The history now holds one, two, three. Up walks back from the newest line to "three" and
    // then "two", Down returns to "three", and one more Down leaves an empty line. The earlier
    // draft was never sent and so is not recalled.
    Type("one");
    Type("two");
    Type("three");
    Key(Qt::Key_Up);
    EXPECT_EQ(View.eMessage->text(), "three");
    EXPECT_EQ(View.eMessage->cursorPosition(), 5);
    Key(Qt::Key_Up);
    EXPECT_EQ(View.eMessage->text(), "two");
    Key(Qt::Key_Down);
    EXPECT_EQ(View.eMessage->text(), "three");
    Key(Qt::Key_Down); // past the newest line
    EXPECT_EQ(View.eMessage->text(), "");
}

TEST_F(ChatViewTest, UsersListIsOrderedByPointsAndShowsTheirFields)
{
    // The figures after the name are points, tokens and rank index. Index 0 shows as N, 1 as M and
    // 2 as HM, while -1 leaves the cell empty.
    DeliverUsers({ User(11, "ann", 5, 2, 0), User(12, "bob", 9, 30, 1), User(13, "cid", 5, 0, -1),
        User(OwnId, OwnName, 7, 1, 2) });
    View.FillUsersList();
    QStringList names, points, tokens, ranks;
    for (int row = 0; row < View.lvUsers->rowCount(); ++row) {
        names << View.lvUsers->item(row, 0)->text();
        points << View.lvUsers->item(row, 1)->text();
        tokens << View.lvUsers->item(row, 2)->text();
        ranks << View.lvUsers->item(row, 3)->text();
    }
    // More points come first. The users ann and cid tie at 5 and keep the order in which they were
    // delivered, which is also that of their names.
    EXPECT_EQ(names, (QStringList { "bob", OwnName, "ann", "cid" }));
    EXPECT_EQ(points, (QStringList { "9", "7", "5", "5" }));
    EXPECT_EQ(tokens, (QStringList { "30", "1", "2", "0" }));
    EXPECT_EQ(ranks, (QStringList { "M", "HM", "N", "" }));
    // The name item carries the user's id, here 12 for bob, so a row can be traced to its user
    // without going by the name.
    EXPECT_EQ(View.lvUsers->item(0, 0)->data(Qt::UserRole).toInt(), 12);
}

TEST_F(ChatViewTest, ArrivalsDeparturesAndChangesTouchOnlyTheirRows)
{
    DeliverUsers({ User(11, "ann", 5), User(12, "bob", 9), User(13, "cid", 3), User(OwnId, OwnName, 7) });
    View.FillUsersList();
    const auto names = [this] {
        QStringList list;
        for (int row = 0; row < View.lvUsers->rowCount(); ++row)
            list << View.lvUsers->item(row, 0)->text();
        return list;
    };
    ASSERT_EQ(names(), (QStringList { "bob", OwnName, "ann", "cid" }));
    // Item pointers are kept to tell updated rows from rebuilt ones: a rebuilt list could show the
    // same text, but its items would be new. The pointer to bob must not be used after he leaves,
    // since his items go with his row.
    QTableWidgetItem* bob = View.lvUsers->item(0, 0);
    QTableWidgetItem* cid = View.lvUsers->item(3, 1);
    SelectUser("ann");

    Deliver(scUserJoined, WriteRecord(User(14, "dan", 6)), RoomId(), 14);
    View.FillUsersList();
    // With 6 points dan goes between 7 and 5, which pushes ann from row 2 to 3 and cid from 3 to
    // 4. The selection has to move along with ann instead of staying on row 2.
    EXPECT_EQ(names(), (QStringList { "bob", OwnName, "dan", "ann", "cid" }));
    EXPECT_EQ(View.lvUsers->item(0, 0), bob);
    EXPECT_EQ(View.lvUsers->item(4, 1), cid);
    EXPECT_EQ(View.lvUsers->item(2, 0)->data(Qt::UserRole).toInt(), 14);
    ASSERT_EQ(View.lvUsers->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(View.lvUsers->selectionModel()->selectedRows().front().row(), Row("ann"));

    Deliver(scUserLeft, WriteRecord(User(12, "bob", 9)), RoomId(), 12);
    View.FillUsersList();
    EXPECT_EQ(names(), (QStringList { OwnName, "dan", "ann", "cid" }));
    EXPECT_EQ(View.lvUsers->item(3, 1), cid);

    // A new list with changed points moves rows and changes their cells, keeping every user's items.
    DeliverUsers({ User(11, "ann", 8, 4), User(13, "cid", 3), User(14, "dan", 6), User(OwnId, OwnName, 7) });
    // With 8 points ann rises to the top. Her cells show the new figures, and she is still the
    // selected user, now in row 0.
    View.FillUsersList();
    EXPECT_EQ(names(), (QStringList { "ann", OwnName, "dan", "cid" }));
    EXPECT_EQ(View.lvUsers->item(3, 1), cid);
    EXPECT_EQ(View.lvUsers->item(0, 1)->text(), "8");
    EXPECT_EQ(View.lvUsers->item(0, 2)->text(), "4");
    EXPECT_EQ(View.lvUsers->item(0, 0)->data(Qt::UserRole).toInt(), 11);
    EXPECT_EQ(View.lvUsers->selectionModel()->selectedRows().front().row(), 0);

    // When the own user leaves there is no room any more, so the list ends up empty instead of
    // losing one row.
    Deliver(scUserLeft, WriteRecord(User(OwnId, OwnName, 0)), RoomId(), OwnId);
    View.FillUsersList();
    EXPECT_EQ(View.lvUsers->rowCount(), 0);
}

TEST_F(ChatViewTest, RowsShowAwayOwnNameWinnerAndRankPictures)
{
    QPixmap rank(12, 12);
    rank.fill(Qt::red);
    Host.Ranks = { rank, rank, rank };
    // The sixth argument marks ann as away; bob has no rank at -1. The three users thus cover the
    // away colour, the missing picture and the bold own name.
    DeliverUsers({ User(11, "ann", 5, 2, 2, 1), User(12, "bob", 9, 30, -1), User(OwnId, OwnName, 7, 1, 0) });
    View.FillUsersList();
    EXPECT_EQ(View.UserRowLook(Row("ann")).Text, ToQColor(Profile.AwayColor));
    EXPECT_EQ(View.UserRowLook(Row("bob")).Text, ToQColor(Profile.UsersListFont.Color));
    EXPECT_TRUE(View.UserRowLook(Row(OwnName)).Font.bold());
    EXPECT_FALSE(View.UserRowLook(Row("bob")).Font.bold());
    EXPECT_FALSE(View.RankCellPicture(Row("ann")).isNull());
    EXPECT_TRUE(View.RankCellPicture(Row("bob")).isNull());

    // The rank cell of a user without a rank is the list's background, with no picture.
    View.lvUsers->clearSelection();
    const QImage shot = View.lvUsers->viewport()->grab().toImage();
    const QRect bobRank
        = View.lvUsers->visualRect(View.lvUsers->model()->index(Row("bob"), TChatView::ucRank));
    const QRect annRank
        = View.lvUsers->visualRect(View.lvUsers->model()->index(Row("ann"), TChatView::ucRank));
    // The screenshot is measured in device pixels and the cell rectangles in logical ones, so the
    // centres are scaled. At a ratio of 2 the point (50, 10) is found at (100, 20).
    const qreal ratio = shot.devicePixelRatio();
    EXPECT_EQ(shot.pixelColor((bobRank.center() * ratio)), View.lvUsers->palette().color(QPalette::Base));
    EXPECT_EQ(shot.pixelColor((annRank.center() * ratio)), QColor(Qt::red));

    // The own name stands out by contrast: once the list font is bold, the own row is the one that
    // is not. UserRowLook() reads the profile directly, so no ApplySettings() is needed here.
    Profile.UsersListFont.Style.Include(TFontStyle::Bold);
    EXPECT_FALSE(View.UserRowLook(Row(OwnName)).Font.bold());
    EXPECT_TRUE(View.UserRowLook(Row("bob")).Font.bold());

    EXPECT_FALSE(View.UserRowLook(Row("bob")).Background.isValid());
    TRoundWinner winner;
    winner.WinnerName = "bob";
    TRoomState state;
    state.Phase = gpEnding;
    // The ending phase is delivered before the winner, and bob's row is tinted while it lasts. The
    // next phase clears the tint although no new winner has been named.
    DeliverState(state);
    DeliverRecord(scRoundWinner, winner, RoomId());
    EXPECT_EQ(View.UserRowLook(Row("bob")).Background, QColor(0xFF, 0xFF, 0xDD));
    EXPECT_FALSE(View.UserRowLook(Row("ann")).Background.isValid());
    state.Phase = gpPrepare;
    DeliverState(state);
    EXPECT_FALSE(View.UserRowLook(Row("bob")).Background.isValid());
}

TEST_F(ChatViewTest, PopupItemsNeedASelectedRealUser)
{
    // The ghost has id 0, which does not count as a real user, so selecting that row has to leave
    // the items disabled just as no selection does.
    DeliverUsers({ User(11, "ann", 5), User(0, "ghost", 1) });
    View.FillUsersList();
    const std::vector<QAction*> items { View.pmiPrivateMessage, View.pmiUserInfo, View.pmiIgnoreUser,
        View.pmiBuddyUser };
    View.lvUsers->clearSelection();
    // Enabled states and texts are renewed by this call and not by the selection, so it is
    // repeated after each change.
    View.PrepareUsersPopup();
    for (QAction* item : items)
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    SelectUser("ghost");
    View.PrepareUsersPopup();
    for (QAction* item : items)
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    SelectUser("ann");
    View.PrepareUsersPopup();
    for (QAction* item : items)
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    EXPECT_EQ(View.pmiIgnoreUser->text(), "Ignore user 'ann'");
    EXPECT_EQ(View.pmiBuddyUser->text(), "Add 'ann' to buddys");
}

TEST_F(ChatViewTest, AmpersandsInNamesAreShownNotTakenAsShortcuts)
{
    DeliverUsers({ User(11, "R&B", 5) });
    View.FillUsersList();
    SelectUser("R&B");
    View.PrepareUsersPopup();
    // A single & in an action's text would mark the next letter as a shortcut and vanish, so it is
    // doubled for display. The message line below needs the real name, with one.
    EXPECT_EQ(View.pmiIgnoreUser->text(), "Ignore user 'R&&B'");
    View.eMessage->clear();
    View.pmiPrivateMessage->trigger();
    EXPECT_EQ(View.eMessage->text(), "/msg R&B ");
}

TEST_F(ChatViewTest, IgnoreAndBuddyItemsSwitchWithTheLists)
{
    DeliverUsers({ User(11, "ann", 5) });
    View.FillUsersList();
    SelectUser("ann");
    View.PrepareUsersPopup();
    View.pmiIgnoreUser->trigger();
    EXPECT_TRUE(Client.IsIgnored("ann"));
    View.pmiBuddyUser->trigger();
    EXPECT_TRUE(Client.IsBuddy("ann"));
    // Texts and data change here, not when an item is triggered. Data 1 means that the user is
    // already on the list, so the next trigger takes the name off again.
    View.PrepareUsersPopup();
    EXPECT_EQ(View.pmiIgnoreUser->text(), "Ignore off user 'ann'");
    EXPECT_EQ(View.pmiIgnoreUser->data().toInt(), 1);
    EXPECT_EQ(View.pmiBuddyUser->text(), "Remove buddy 'ann'");
    EXPECT_EQ(View.pmiBuddyUser->data().toInt(), 1);
    View.pmiIgnoreUser->trigger();
    View.pmiBuddyUser->trigger();
    EXPECT_FALSE(Client.IsIgnored("ann"));
    EXPECT_FALSE(Client.IsBuddy("ann"));
    // Four changes were made, two on and two off, so there are at least four lines; a reply may
    // take more than one.
    EXPECT_GE(Lines(), 4); // each change printed its reply
}

TEST_F(ChatViewTest, PrivateMessageItemPrefixesTheLineAndUserInfoAsks)
{
    DeliverUsers({ User(11, "ann", 5) });
    View.FillUsersList();
    SelectUser("ann");
    // A line already begun is kept behind the "/msg ann " prefix, but its trailing blank is
    // trimmed. On an empty line the blank after the name stays, so that typing can go on directly.
    View.eMessage->setText("word ");
    View.PrepareUsersPopup();
    View.pmiPrivateMessage->trigger();
    EXPECT_EQ(View.eMessage->text(), "/msg ann word");
    EXPECT_EQ(View.eMessage->cursorPosition(), View.eMessage->text().size());
    View.pmiUserInfo->trigger();
    EXPECT_EQ(SentFrames(csWhois).size(), 1u);
}

TEST_F(ChatViewTest, DoubleClickStartsAPrivateMessage)
{
    DeliverUsers({ User(11, "ann", 5) });
    View.FillUsersList();
    SelectUser("ann");
    // The signal is emitted without a prepared popup, so this way has to manage without
    // PrepareUsersPopup().
    emit View.lvUsers->cellDoubleClicked(0, 0);
    EXPECT_EQ(View.eMessage->text(), "/msg ann ");
}

} // namespace
} // namespace oru::test
