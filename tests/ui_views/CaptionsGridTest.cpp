/*
 * Checks the captions table in its voting and results forms: which row counts as voted, how cells
 * are coloured and sized, and what reaches the server. A test first delivers a room state, then
 * the captions, and only then has the grid fill itself from the client. A click or key starts a
 * vote, which leaves the table disabled and the vote pending until VoteResult() is called; the
 * tests call that themselves in place of the owner. Rows count from 0 and -1 stands for no row.
 */
#include "tests/ui_views/ViewsFixture.h"

#include "ui/views/CaptionsGrid.h"

#include <QAccessible>
#include <QAction>
#include <QMouseEvent>
#include <QTest>

namespace oru::test {
namespace {

// White marks a vote still waiting for its answer, Winner a confirmed one. Hover tints the row
// under the mouse or the keyboard highlight; a row that has none of these keeps the palette's base
// colour.
const QColor White(0xFF, 0xFF, 0xFF);
const QColor Winner(0xFF, 0xFF, 0xDD);
const QColor Hover(0xF7, 0xF7, 0xF8);

class CaptionsGridTest : public ViewsTest {
protected:
    // The size matters: the font cases depend on where text wraps in a grid 360 wide, and
    // MoveMouse(-1) needs free space below the rows. The grid is shown because clicks and focus
    // need a visible widget.
    CaptionsGridTest()
    {
        Grid.resize(360, 260);
        Grid.show();
        EnterRoom({ Room(4, "Game", 3, 10) });
    }

    // Passing an author makes the state say that this user has already voted for that author's
    // caption. Call it before Captions(), since filling the grid looks up the remembered vote.
    void VotingPhase(const std::string& votedAuthor = {})
    {
        TRoomState state;
        state.Phase = gpVoting;
        state.RoundFlag = votedAuthor.empty() ? 0 : 1;
        state.VotedAuthor = votedAuthor;
        DeliverState(state);
        Grid.SetVoteConfirmed(false);
        // A vote disables the table, so it is switched on here to give each voting phase the same
        // start.
        Grid.sgCaptions->setEnabled(true);
    }
    // The captions travel through the client first and the grid then reads them from there, so the
    // order of the two calls matters. Votes run parallel to captions: { 3, 0 } gives the first row
    // three votes and the second none.
    void Captions(const std::vector<std::pair<std::string, std::string>>& captions, bool voting = true,
        const std::vector<int>& votes = {})
    {
        DeliverCaptions(voting ? scVotingCaptions : scResultCaptions, captions, votes);
        Grid.FillCaptionsGrid(voting);
    }
    // The point is relative to the viewport, so mouse events that use it must go to the viewport
    // and not to the table around it.
    QPoint CellCentre(int row, int col) const
    {
        return Grid.sgCaptions->visualRect(Grid.sgCaptions->model()->index(row, col)).center();
    }
    void Click(int row, int col)
    {
        QTest::mouseClick(Grid.sgCaptions->viewport(), Qt::LeftButton, {}, CellCentre(row, col));
    }
    void Key(Qt::Key key) { QTest::keyClick(Grid.sgCaptions, key); }
    // The table with the keyboard focus, its window active.
    void FocusTable()
    {
        // A widget gets the keyboard focus only in an active window, and activation takes time,
        // hence the wait. A failed ASSERT ends this helper but not the test that called it.
        Grid.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Grid));
        Grid.sgCaptions->setFocus();
        ASSERT_TRUE(Grid.sgCaptions->hasFocus());
    }
    // What a screen reader is told of the caption cell of a row.
    QAccessibleInterface* Cell(int row, int col) const
    {
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(Grid.sgCaptions);
        // Gives null when the table offers no accessible table interface, so callers check the
        // result before they use it.
        return table && table->tableInterface() ? table->tableInterface()->cellAt(row, col) : nullptr;
    }
    // A negative row aims 2 pixels above the lower edge of the viewport, which lies below the last
    // row when there are few captions. The event is sent directly, so the real mouse pointer plays
    // no part.
    void MoveMouse(int row)
    {
        const QRect cell = Grid.sgCaptions->visualRect(Grid.sgCaptions->model()->index(row, 0));
        const QPointF at
            = row >= 0 ? QPointF(cell.center()) : QPointF(5, Grid.sgCaptions->viewport()->height() - 2);
        QMouseEvent move(QEvent::MouseMove, at, Grid.sgCaptions->viewport()->mapToGlobal(at), Qt::NoButton,
            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(Grid.sgCaptions->viewport(), &move);
    }
    // Asks for the colour the grid would paint, without taking a screenshot. It has a meaning only
    // while VotedRow() is not -1.
    QColor VotedCell() const { return Grid.CellColor(Grid.VotedRow(), Grid.CaptionCol()); }

    // Built from fixture members that tests alter later, such as the profile's skin, and the grid
    // is expected to follow such changes without being rebuilt.
    TCaptionsGrid Grid { Client, Profile, Host };
};

// An empty list still has one row to click on. The click must neither select a vote nor disable
// the table, because no answer would come to enable it again.
TEST_F(CaptionsGridTest, EmptyVotingListHasOneRowThatCannotBeVotedOn)
{
    VotingPhase();
    Captions({});
    EXPECT_EQ(Grid.sgCaptions->rowCount(), 1);
    Click(0, 0);
    EXPECT_EQ(Grid.VotedRow(), -1);
    EXPECT_TRUE(Grid.sgCaptions->isEnabled());
    Grid.aSendVote->trigger(); // a vote for row -1 goes nowhere
    EXPECT_TRUE(SentBeforeBarrier(csVote).empty());
}

// Follows one vote through its stages. Row 1 is sent as parameter 1 and stays white with the table
// locked; confirmation colours it and unlocks the table. A later vote for row 2 is pending until
// its refusal, which brings back row 1 as still confirmed.
TEST_F(CaptionsGridTest, VoteIsPendingThenConfirmedThenRestoredWhenRejected)
{
    VotingPhase();
    Captions({ { "ann", "first" }, { "bob", "second" }, { "cid", "third" } });
    Click(1, 0);
    EXPECT_EQ(Grid.VotedRow(), 1);
    EXPECT_FALSE(Grid.sgCaptions->isEnabled());
    EXPECT_EQ(VotedCell(), White);
    // Voting makes the grid ask its host to return the focus to the message line, so the user can
    // go on typing.
    EXPECT_EQ(Host.FocusCalls, 1);
    EXPECT_TRUE(Host.LastRestore);
    auto votes = SentFrames(csVote, 1);
    ASSERT_EQ(votes.size(), 1u);
    EXPECT_EQ(votes[0].Param(), 1);

    Deliver(scVoteAccepted, {}, RoomId(), OwnId, 1);
    // The frame alone is not relied on to update the grid; its vote state follows this call, and
    // other tests make it without any frame.
    Grid.VoteResult(true);
    EXPECT_TRUE(Grid.VoteConfirmed());
    EXPECT_TRUE(Grid.sgCaptions->isEnabled());
    EXPECT_EQ(VotedCell(), Winner);

    Click(2, 0);
    EXPECT_EQ(VotedCell(), White);
    Grid.VoteResult(false);
    EXPECT_EQ(Grid.VotedRow(), 1);
    EXPECT_TRUE(Grid.VoteConfirmed());
    EXPECT_EQ(VotedCell(), Winner);
}

// With no earlier confirmed vote to fall back on, a refusal leads to -1 and the plain base colour.
TEST_F(CaptionsGridTest, RejectedFirstVoteLeavesNoHighlight)
{
    VotingPhase();
    Captions({ { "ann", "first" }, { "bob", "second" } });
    Click(0, 0);
    Grid.VoteResult(false);
    EXPECT_EQ(Grid.VotedRow(), -1);
    EXPECT_FALSE(Grid.VoteConfirmed());
    EXPECT_EQ(Grid.CellColor(0, 0), Grid.sgCaptions->palette().color(QPalette::Base));
}

// The remembered vote is an author's name, not a row: "bob" is found at row 1 of the new list. It
// is marked white because this grid has not seen a confirmation for it.
TEST_F(CaptionsGridTest, ReenteredVotingMarksTheRememberedCaptionUnconfirmed)
{
    VotingPhase("bob");
    Captions({ { "ann", "first" }, { "bob", "second" } });
    EXPECT_EQ(Grid.VotedRow(), 1);
    EXPECT_FALSE(Grid.VoteConfirmed());
    EXPECT_EQ(VotedCell(), White);
}

TEST_F(CaptionsGridTest, SkinWinnerColourAppliesOnlyWithASkin)
{
    VotingPhase();
    Captions({ { "ann", "first" } });
    Click(0, 0);
    Grid.VoteResult(true);
    Profile.WinnerColor = 0x00336699; // #996633
    // The colour is already set but no skin is, so the built-in highlight still applies.
    EXPECT_EQ(VotedCell(), Winner);
    Profile.Skin = "Classic";
    EXPECT_EQ(VotedCell(), QColor(0x99, 0x66, 0x33));
}

TEST_F(CaptionsGridTest, ResultsShowVotesAndAuthorsAndTakeNoVotes)
{
    TRoomState state;
    state.Phase = gpCaptions;
    DeliverState(state);
    // Enabled on purpose: the clicks at the end must be refused because these are results, not
    // because the table is locked.
    Grid.sgCaptions->setEnabled(true);
    // Results put votes and author before the caption, so the caption moves from column 0 to
    // column 2. Code that needs the text has to ask CaptionCol().
    Captions({ { "ann", "first" }, { "bob", "second" } }, false, { 3, 0 });
    ASSERT_EQ(Grid.sgCaptions->columnCount(), 3);
    EXPECT_EQ(Grid.CaptionCol(), 2);
    EXPECT_EQ(Grid.sgCaptions->columnWidth(0), 30);
    EXPECT_EQ(Grid.sgCaptions->columnWidth(1), 90);
    EXPECT_EQ(Grid.sgCaptions->item(0, 0)->text(), "3");
    EXPECT_EQ(Grid.sgCaptions->item(1, 1)->text(), "bob");
    EXPECT_EQ(Grid.sgCaptions->item(1, 2)->text(), "second");
    const auto author = Grid.CellText(0, 1, 90);
    const auto votes = Grid.CellText(0, 0, 30);
    EXPECT_EQ(author.Font.pointSize(), 10);
    // The author's 10 point text starts one pixel lower than the 12 point vote count beside it.
    EXPECT_EQ(author.Rect.top(), votes.Rect.top() + 1);
    EXPECT_EQ(votes.Font.pointSize(), 12);
    Click(0, 0);
    Click(1, 1);
    EXPECT_EQ(Grid.VotedRow(), -1);
}

// One caption with the font size and the top offset its cell must get in a grid of fixed width.
struct FontCase {
    const char* Name;
    std::string Text;
    int PointSize;
    int Top;
};
// Found by googletest through the argument's namespace. Without it a failing case would be listed
// as raw bytes instead of by its name.
void PrintTo(const FontCase& c, std::ostream* os)
{
    *os << c.Name;
}

class CaptionFonts : public CaptionsGridTest, public ::testing::WithParamInterface<FontCase> { };

TEST_P(CaptionFonts, LongCaptionsSwitchTo8PointAndRowsFitTheirText)
{
    VotingPhase();
    Captions({ { "ann", GetParam().Text } });
    const int width = Grid.sgCaptions->columnWidth(0);
    const auto cell = Grid.CellText(0, 0, width);
    EXPECT_EQ(cell.Font.pointSize(), GetParam().PointSize);
    EXPECT_EQ(cell.Rect.top(), GetParam().Top);
    // The text's height divided by the height of one line gives the number of lines. A caption may
    // keep 12 point only when this is 1; one that would wrap drops to 8 point and may then fill
    // several lines.
    const int lines = cell.Rect.height() / QFontMetrics(cell.Font).height();
    EXPECT_EQ(Grid.sgCaptions->rowHeight(0), std::max(TCaptionsGrid::MinRowHeight, cell.Rect.height()));
    if (GetParam().PointSize == 12) {
        EXPECT_EQ(lines, 1);
    }
}

// The second text has spaces to wrap at. The third holds runs of 40 and 300 letters without a
// space, so it also covers words wider than the cell.
INSTANTIATE_TEST_SUITE_P(Grid, CaptionFonts,
    ::testing::Values(FontCase { "one line", "A cat & a hat", 12, 0 },
        FontCase { "two lines at 12 pt",
            "A caption long enough to need a second line in a grid that is three hundred and sixty wide", 8,
            1 },
        FontCase { "many lines", std::string(40, 'w') + " " + std::string(300, 'x'), 8, 1 }));

TEST_F(CaptionsGridTest, EmptyRowsKeepTheMinimumHeight)
{
    VotingPhase();
    // An empty caption has no text height to size its row by, so the minimum has to hold on its
    // own.
    Captions({ { "ann", "" }, { "bob", "x" } });
    EXPECT_EQ(Grid.sgCaptions->rowHeight(0), TCaptionsGrid::MinRowHeight);
    EXPECT_GE(Grid.sgCaptions->rowHeight(1), TCaptionsGrid::MinRowHeight);
}

TEST_F(CaptionsGridTest, HoverTintsTheRowAndThePointerShowsWhatCanBeVoted)
{
    VotingPhase();
    Captions({ { "ann", "first" }, { "bob", "second" } });
    // Vote and confirm first: the confirmed row must show an arrow since it cannot be voted for
    // again, while the other row shows the hand.
    Click(0, 0);
    Grid.VoteResult(true);
    MoveMouse(1);
    EXPECT_EQ(Grid.HoverRow(), 1);
    EXPECT_EQ(Grid.CellColor(1, 0), Hover);
    EXPECT_EQ(Grid.sgCaptions->viewport()->cursor().shape(), Qt::PointingHandCursor);
    MoveMouse(0);
    EXPECT_EQ(Grid.sgCaptions->viewport()->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(VotedCell(), Winner); // the vote highlight wins over the tint
    MoveMouse(-1);
    EXPECT_EQ(Grid.HoverRow(), -1);
    EXPECT_EQ(Grid.sgCaptions->viewport()->cursor().shape(), Qt::ArrowCursor);
    QEvent leave(QEvent::Leave);
    // The row has to be hovered again before the Leave event, or there would be nothing for that
    // event to clear.
    MoveMouse(1);
    QApplication::sendEvent(Grid.sgCaptions->viewport(), &leave);
    EXPECT_EQ(Grid.HoverRow(), -1);
}

TEST_F(CaptionsGridTest, ResetLeavesOneEmptyRowAndNoVote)
{
    VotingPhase("bob");
    Captions({ { "ann", "first" }, { "bob", "second" } });
    ASSERT_EQ(Grid.VotedRow(), 1);
    Grid.Reset();
    EXPECT_EQ(Grid.sgCaptions->rowCount(), 1);
    // The remaining row holds no item at all, so code that reads it after a reset must expect
    // null.
    EXPECT_EQ(Grid.sgCaptions->item(0, 0), nullptr);
    EXPECT_EQ(Grid.VotedRow(), -1);
}

TEST_F(CaptionsGridTest, TheKeyboardMovesTheHighlightWithoutVotingAndVotesOnlyByEnterSpaceOrANumber)
{
    VotingPhase();
    Captions({ { "ann", "apples" }, { "bob", "bananas" }, { "cid", "cherries" } });
    FocusTable();
    // Gives the arrow keys a known start: from row 0 the first Down leads to 1 and the second to
    // 2.
    Grid.sgCaptions->setCurrentCell(0, 0);
    // Arrows and letters only move (or keep) the highlight; the highlight is tinted like the hover.
    struct TMove {
        Qt::Key Key;
        int Row;
    };
    // The captions begin with a, b and c, so a table that searches by letter would jump to row 1
    // on B and to row 0 on A. Both keys have to leave the highlight on row 2.
    for (const TMove move : { TMove { Qt::Key_Down, 1 }, { Qt::Key_Down, 2 }, { Qt::Key_B, 2 },
             { Qt::Key_A, 2 }, { Qt::Key_Up, 1 } }) {
        Key(move.Key);
        EXPECT_EQ(Grid.KeyboardRow(), move.Row) << move.Key;
        EXPECT_EQ(Grid.CellColor(move.Row, 0), Hover) << move.Key;
        EXPECT_EQ(Grid.VotedRow(), -1) << move.Key;
        EXPECT_TRUE(Grid.sgCaptions->isEnabled()) << move.Key;
    }
    EXPECT_TRUE(SentBeforeBarrier(csVote).empty());

    struct TVote {
        const char* Name;
        std::function<void()> Press;
        int Row;
    };
    // The cases build on each other and their order counts. The moves above end on row 1, which
    // Enter votes for; Up then leads to row 0 for Space. Key 3 means the third row, index 2, and
    // key 4 finds no fourth row.
    const TVote votes[] = {
        { "Enter on the highlight", [&] { Key(Qt::Key_Return); }, 1 },
        { "Space on the highlight",
            [&] {
                Key(Qt::Key_Up);
                Key(Qt::Key_Space);
            },
            0 },
        { "number 3", [&] { Key(Qt::Key_3); }, 2 },
        { "number 4 beyond the rows", [&] { Key(Qt::Key_4); }, -1 },
    };
    for (const TVote& vote : votes) {
        SCOPED_TRACE(vote.Name);
        Grid.sgCaptions->setEnabled(true);
        // The focus must be set again each time, because Qt takes it from a table that a vote has
        // disabled.
        FocusTable();
        const int before = Grid.VotedRow();
        // Clears the recorded frames, so the single vote expected below can come only from this
        // case.
        Server.Forget();
        vote.Press();
        if (vote.Row < 0) {
            EXPECT_EQ(Grid.VotedRow(), before);
            EXPECT_TRUE(SentBeforeBarrier(csVote).empty());
            continue;
        }
        EXPECT_EQ(Grid.VotedRow(), vote.Row);
        EXPECT_FALSE(Grid.sgCaptions->isEnabled());
        const auto sent = SentFrames(csVote, 1);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].Param(), vote.Row);
        Grid.VoteResult(true);
    }
}

// Moving the current cell from code, as filling a list may do, must not pass for a choice. Without
// the focus there is no keyboard row and no tint either.
TEST_F(CaptionsGridTest, NoKeyVotesWithoutTheFocusAndNeitherDoesMovingTheCurrentCell)
{
    VotingPhase();
    Captions({ { "ann", "apples" }, { "bob", "bananas" } });
    Grid.sgCaptions->clearFocus();
    Grid.sgCaptions->setCurrentCell(0, 0);
    Grid.sgCaptions->setCurrentCell(1, 0);
    EXPECT_EQ(Grid.VotedRow(), -1);
    EXPECT_EQ(Grid.KeyboardRow(), -1);
    EXPECT_EQ(Grid.CellColor(1, 0), Grid.sgCaptions->palette().color(QPalette::Base));
    EXPECT_TRUE(SentBeforeBarrier(csVote).empty());
}

TEST_F(CaptionsGridTest, ScreenReadersHearEachCaptionWithItsPlaceVotesAndVoteState)
{
    VotingPhase();
    Captions({ { "ann", "apples" }, { "bob", "bananas" } });
    FocusTable();
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(Grid.sgCaptions);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->role(), QAccessible::Table);
    EXPECT_EQ(table->text(QAccessible::Name), QStringLiteral("Captions"));
    struct TSaid {
        int Row;
        const char* Name;
        const char* Description;
        bool Checked;
    };
    // Column 0 holds the caption while voting and column 2 in the results, so the caller names it.
    // Cells are fetched afresh on each call, so they reflect the latest vote.
    auto check = [&](const std::vector<TSaid>& said, int col) {
        for (const TSaid& s : said) {
            SCOPED_TRACE(s.Name);
            QAccessibleInterface* cell = Cell(s.Row, col);
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->role(), QAccessible::Cell);
            EXPECT_EQ(cell->text(QAccessible::Name), QLatin1String(s.Name));
            EXPECT_EQ(cell->text(QAccessible::Description), QLatin1String(s.Description));
            EXPECT_EQ(bool(cell->state().checked), s.Checked);
        }
    };
    check({ { 0, "apples", "Caption 1 of 2", false }, { 1, "bananas", "Caption 2 of 2", false } }, 0);
    // Key 2 votes for the second caption, whose cell counts as checked at once although the
    // description still says that it is waiting.
    Key(Qt::Key_2);
    check({ { 0, "apples", "Caption 1 of 2", false },
              { 1, "bananas", "Caption 2 of 2, your vote, waiting for the server", true } },
        0);
    Grid.VoteResult(true);
    check({ { 1, "bananas", "Caption 2 of 2, your vote", true } }, 0);
    Grid.sgCaptions->setEnabled(true);
    FocusTable();
    Key(Qt::Key_1);
    // The refused vote for row 0 leaves no trace there, and row 1 is described as the confirmed
    // vote again.
    Grid.VoteResult(false);
    check(
        { { 0, "apples", "Caption 1 of 2", false }, { 1, "bananas", "Caption 2 of 2, your vote", true } }, 0);

    TRoomState state;
    state.Phase = gpCaptions;
    DeliverState(state);
    Captions({ { "ann", "apples" }, { "bob", "bananas" } }, false, { 1, 0 });
    // Here the description adds votes and author, with the singular for exactly one: "1 vote" but
    // "0 votes".
    check({ { 0, "apples", "Caption 1 of 2, 1 vote, by ann", false },
              { 1, "bananas", "Caption 2 of 2, 0 votes, by bob", false } },
        2);
    QAccessibleInterface* votes = Cell(0, 0);
    QAccessibleInterface* author = Cell(0, 1);
    ASSERT_TRUE(votes && author);
    EXPECT_EQ(votes->text(QAccessible::Name), QStringLiteral("1 vote"));
    EXPECT_EQ(author->text(QAccessible::Name), QStringLiteral("Author: ann"));
}

} // namespace
} // namespace oru::test
