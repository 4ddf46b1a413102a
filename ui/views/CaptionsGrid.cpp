/*
 * Shows a round's captions in a table, either as one column to vote in or as three columns with
 * votes, author and text. FillCaptionsGrid rebuilds the cells from the client's current room, and
 * the delegate asks the grid for each cell's colour, font and rectangle. A click or a key ends in
 * SelectCell, which marks the row, disables the table and sends the vote through aSendVote;
 * VoteResult later confirms the mark or puts the previous one back. FVotedRow, FVotingMode and
 * FCaptionCol are shared by all these steps, so they must be set before heights, colours or
 * accessible texts are worked out.
 */
#include "ui/views/CaptionsGrid.h"

#include "engine/OruClient.h"
#include "profile/UserProfile.h"
#include "ui/base/Text.h"
#include "ui/views/ViewHost.h"

#include <QAccessible>
#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace oru {

namespace {
const QColor HoverTint(0xF7, 0xF7, 0xF8);
const QColor PendingVote(0xFF, 0xFF, 0xFF);
constexpr int VotesWidth = 30;
constexpr int AuthorWidth = 90;
// Measuring in CellText and drawing in the delegate share these flags; if they differed, the text
// could wrap into more lines than its row was sized for.
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
} // namespace

TCaptionCellDelegate::TCaptionCellDelegate(TCaptionsGrid& grid)
    : QStyledItemDelegate(&grid)
    , FGrid(grid)
{
}

// Paints the whole cell itself without calling the base class, so neither the selection colour nor
// a check box appears, although the caption items carry a check state for screen readers.
void TCaptionCellDelegate::paint(
    QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int row = index.row();
    const int col = index.column();
    painter->save();
    const QColor background = FGrid.CellColor(row, col);
    painter->fillRect(option.rect, background);
    // The grid is disabled while a vote is on its way and for the results, which still are to be
    // read: the text keeps its colour, in a shade that reads on the fixed tints of hover and vote.
    const QColor textColour
        = ReadableOn(FGrid.sgCaptions->palette().color(QPalette::Active, QPalette::Text), background);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!text.isEmpty()) {
        // CellText works in the cell's own coordinates, from (0, 0); the rectangle is moved to the
        // cell's place only for drawing.
        const TCaptionsGrid::TCellText cell = FGrid.CellText(row, col, option.rect.width());
        painter->setFont(cell.Font);
        painter->setPen(textColour);
        painter->drawText(cell.Rect.translated(option.rect.topLeft()), TextFlags, text);
    }
    if (row == FGrid.KeyboardRow()) {
        // The keyboard highlight: a dotted line around the row, in the text's colour.
        painter->setPen(QPen(textColour, 1, Qt::DotLine));
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

// Refuses every event, because the base class would toggle the check state of an item on a click,
// and that state is to follow FVotedRow only.
bool TCaptionCellDelegate::editorEvent(
    QEvent*, QAbstractItemModel*, const QStyleOptionViewItem&, const QModelIndex&)
{
    return false;
}

TCaptionsGrid::TCaptionsGrid(
    TOruClient& client, const TUserProfile& profile, IViewHost& host, QWidget* parent)
    : QWidget(parent)
    , FClient(client)
    , FProfile(profile)
    , FHost(host)
{
    setObjectName("tsCaptions");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    sgCaptions = new TCaptionsTable(1, 1, this);
    sgCaptions->setObjectName("sgCaptions");
    sgCaptions->setAccessibleName("Captions");
    // Tab leaves the table instead of stepping from cell to cell.
    sgCaptions->setTabKeyNavigation(false);
    // The keyboard reaches the captions by Tab only: a click that lands beside the rows just as the
    // page changes (meant for the caption memo) must not let the keys typed next vote.
    sgCaptions->setFocusPolicy(Qt::TabFocus);
    sgCaptions->horizontalHeader()->hide();
    sgCaptions->verticalHeader()->hide();
    sgCaptions->verticalHeader()->setMinimumSectionSize(1);
    sgCaptions->verticalHeader()->setDefaultSectionSize(MinRowHeight);
    sgCaptions->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sgCaptions->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    sgCaptions->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    sgCaptions->setShowGrid(true);
    sgCaptions->setSelectionBehavior(QAbstractItemView::SelectRows);
    sgCaptions->setSelectionMode(QAbstractItemView::SingleSelection);
    sgCaptions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sgCaptions->setFrameShape(QFrame::NoFrame);
    sgCaptions->setWordWrap(true);
    // Cells take only the family from this font: CellText replaces the size with a point size of
    // its own.
    QFont font("Arial");
    font.setPixelSize(11);
    sgCaptions->setFont(font);
    sgCaptions->setItemDelegate(new TCaptionCellDelegate(*this));
    // Tracking delivers mouse moves with no button pressed, which the hover row in eventFilter
    // depends on.
    sgCaptions->setMouseTracking(true);
    // Mouse events arrive at the viewport, key and focus events at the table itself, so the filter
    // sits on both.
    sgCaptions->viewport()->installEventFilter(this);
    sgCaptions->installEventFilter(this);
    layout->addWidget(sgCaptions);

    aSendVote = new QAction("Vote!", this);
    aSendVote->setObjectName("aSendVote");
    connect(aSendVote, &QAction::triggered, this, &TCaptionsGrid::aSendVoteExecute);
    // Only a click votes; moving the highlight (the current cell) never does.
    connect(sgCaptions, &QTableWidget::cellClicked, this, &TCaptionsGrid::SelectCell);
    connect(
        sgCaptions, &QTableWidget::currentCellChanged, this, [this] { sgCaptions->viewport()->update(); });

    ApplyColours(TSkinColours::Designed());
}

void TCaptionsGrid::ApplyColours(const TSkinColours& colours)
{
    SetContentColours(sgCaptions, colours.Content, colours.Text);
}

int TCaptionsGrid::Phase() const
{
    const TOruClientRoom* room = FClient.CurrentRoom();
    return room ? room->Phase() : 0;
}

// Gives -1 without the focus, so a current row left behind is neither tinted nor outlined.
int TCaptionsGrid::KeyboardRow() const
{
    return sgCaptions->hasFocus() ? sgCaptions->currentRow() : -1;
}

QColor TCaptionsGrid::CellColor(int row, int col) const
{
    // The keyboard highlight is tinted as the row under the mouse is.
    const bool tinted = row >= 0 && (row == FHoverRow || row == KeyboardRow());
    QColor color = tinted ? HoverTint : sgCaptions->palette().color(QPalette::Base);
    // The vote colour replaces the hover tint, and only in the caption's own cell. During gpVoting
    // it is PendingVote until the server accepts, then the winner's highlight.
    if (row == FVotedRow && col == FCaptionCol) {
        const int phase = Phase();
        if (phase == gpVoting)
            color = FVoteConfirmed ? WinnerHighlight(FProfile) : PendingVote;
        else if (phase == gpCaptions)
            color = WinnerHighlight(FProfile);
    }
    return color;
}

// Works out the font and rectangle of a cell for both painting and row heights. Cells outside the
// caption column get a fixed size and the full row, while a caption is measured at the given
// width.
TCaptionsGrid::TCellText TCaptionsGrid::CellText(int row, int col, int cellWidth) const
{
    const QTableWidgetItem* item = sgCaptions->item(row, col);
    const QString text = item ? item->text() : QString();
    TCellText cell { sgCaptions->font(), QRect(0, 0, cellWidth, sgCaptions->rowHeight(row)) };
    cell.Font.setPointSize(col == 1 ? 10 : 12);
    if (col == 1)
        cell.Rect.translate(0, 1);
    if (col != FCaptionCol || text.isEmpty())
        return cell;

    auto measure = [&](const QFont& font, int top) {
        const QFontMetrics metrics(font);
        const int height = metrics.boundingRect(QRect(0, top, cellWidth, 100000), TextFlags, text).height();
        // The line count is the wrapped height divided by the font's height: 36 pixels at 18 a
        // line make 2. The lower bound of 1 rules out a division by zero.
        return std::pair { height, height / std::max(1, metrics.height()) };
    };
    auto [height, lines] = measure(cell.Font, 0);
    int top = 0;
    // A caption that wraps at 12 points is measured again at 8, one pixel lower. If it still
    // wraps, the height grows by one pixel to make up for that offset: 39 becomes 40.
    if (lines >= 2) {
        cell.Font.setPointSize(8);
        top = 1;
        std::tie(height, lines) = measure(cell.Font, top);
        if (lines >= 2)
            ++height;
    }
    cell.Rect = QRect(0, top, cellWidth, height);
    return cell;
}

// Fits each row to its caption. The column widths must be final by now, as the wrapping depends on
// them; rows without a caption keep the height they have.
void TCaptionsGrid::UpdateRowHeights()
{
    for (int row = 0; row < sgCaptions->rowCount(); ++row) {
        const QTableWidgetItem* item = sgCaptions->item(row, FCaptionCol);
        if (!item || item->text().isEmpty())
            continue;
        const int height = std::max(
            MinRowHeight, CellText(row, FCaptionCol, sgCaptions->columnWidth(FCaptionCol)).Rect.height());
        if (sgCaptions->rowHeight(row) != height)
            sgCaptions->setRowHeight(row, height);
    }
}

void TCaptionsGrid::FitColumns(bool atFill)
{
    // A fill takes the table's full width; resizing and showing take the viewport's, which leaves
    // out a visible scroll bar.
    const int width = atFill ? sgCaptions->width() : sgCaptions->viewport()->width();
    if (FVotingMode) {
        sgCaptions->setColumnWidth(0, width);
    } else {
        sgCaptions->setColumnWidth(0, VotesWidth);
        sgCaptions->setColumnWidth(1, AuthorWidth);
        // The text gets what the fixed columns leave: a viewport of 400 gives 400 - 30 - 90 = 280,
        // and one narrower than 120 gives 0 instead of a negative width.
        sgCaptions->setColumnWidth(
            2, std::max(0, sgCaptions->viewport()->width() - VotesWidth - AuthorWidth));
    }
}

void TCaptionsGrid::Reset()
{
    // While this is set SelectCell ignores calls, so a cell signal in the middle of the rebuild
    // can't send a vote.
    FFilling = true;
    sgCaptions->clearContents();
    sgCaptions->setRowCount(1);
    sgCaptions->setRowHeight(0, MinRowHeight);
    FVotedRow = -1;
    FFilling = false;
    AnnounceNewCaptions();
    sgCaptions->viewport()->update();
}

void TCaptionsGrid::SetTitlePanel(QWidget* panel)
{
    panel->setParent(this);
    panel->setFixedHeight(CaptionsTitleHeight);
    // The cast holds because the constructor installs a QVBoxLayout. Index 0 puts the panel above
    // the table.
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, panel);
}

void TCaptionsGrid::FillCaptionsGrid(bool voting)
{
    const TOruClientRoom* room = FClient.CurrentRoom();
    // Without a room the old cells stay and are only repainted; Reset is what empties the grid.
    if (!room) {
        sgCaptions->viewport()->update();
        return;
    }
    FFilling = true;
    const int count = room->CaptionCount();
    sgCaptions->clearContents();
    // At least one row remains, even with no captions. It holds no item, so it can't be voted for.
    sgCaptions->setRowCount(std::max(1, count));
    for (int row = 0; row < sgCaptions->rowCount(); ++row)
        sgCaptions->setRowHeight(row, MinRowHeight);
    // FitColumns, UpdateRowHeights and UpdateAccessibleState read the mode and the caption column,
    // so both are set before any of them runs.
    FVotingMode = voting;
    FCaptionCol = voting ? 0 : 2;
    sgCaptions->setColumnCount(voting ? 1 : 3);
    FitColumns(true);
    FVotedRow = -1;
    for (int i = 0; i < count; ++i) {
        const TOruCaption& caption = room->Captions(i);
        if (!voting) {
            sgCaptions->setItem(i, 0, new QTableWidgetItem(QString::number(room->CaptionVotes(i))));
            sgCaptions->setItem(i, 1, new QTableWidgetItem(ToQ(caption.Author())));
        }
        auto* item = new QTableWidgetItem(ToQ(caption.Text()));
        // The role marks a real caption: SelectCell and UpdateAccessibleState pass over items
        // without it, such as the votes and author cells. Row i always holds caption i, which lets
        // the row number serve as the vote.
        item->setData(Qt::UserRole, i);
        sgCaptions->setItem(i, FCaptionCol, item);
        // Finds the player's vote again after a rebuild in voting mode; a fill for the results
        // leaves FVotedRow at -1.
        if (voting && room->IsVotedAuthor(caption))
            FVotedRow = i;
    }
    UpdateRowHeights();
    UpdateAccessibleState();
    FFilling = false;
    AnnounceNewCaptions();
    sgCaptions->viewport()->update();
}

void TCaptionsGrid::AnnounceNewCaptions()
{
    // Every cell is new, and a change of mode changes the columns, which the table's accessible object
    // does not follow by itself: a screen reader asks for the captions afresh.
    QAccessibleTableModelChangeEvent event(sgCaptions, QAccessibleTableModelChangeEvent::ModelReset);
    if (QAccessible::isActive()) {
        QAccessible::updateAccessibility(&event);
    } else if (QAccessibleInterface* table = QAccessible::queryAccessibleInterface(sgCaptions)) {
        // Without a platform bridge the update goes nowhere; accessible objects asked for in the
        // process (an in-process reader) must not keep the cells of the last fill.
        if (QAccessibleTableInterface* cells = table->tableInterface())
            cells->modelChange(&event);
    }
}

// Writes what a screen reader says for each caption, such as "Caption 2 of 5, 3 votes, by" and the
// author. It must run again whenever FVotedRow or FVoteConfirmed changes, or the spoken state
// falls behind the painted one.
void TCaptionsGrid::UpdateAccessibleState()
{
    const int count = sgCaptions->rowCount();
    for (int row = 0; row < count; ++row) {
        QTableWidgetItem* item = sgCaptions->item(row, FCaptionCol);
        if (!item || !item->data(Qt::UserRole).isValid())
            continue;
        QStringList parts { QStringLiteral("Caption %1 of %2").arg(row + 1).arg(count) };
        if (!FVotingMode) {
            const QTableWidgetItem* votes = sgCaptions->item(row, 0);
            const QTableWidgetItem* author = sgCaptions->item(row, 1);
            const int number = votes ? votes->text().toInt() : 0;
            parts << (number == 1 ? QStringLiteral("1 vote") : QStringLiteral("%1 votes").arg(number));
            if (author)
                parts << QStringLiteral("by %1").arg(author->text());
        }
        const bool voted = row == FVotedRow;
        if (voted) {
            const bool waiting = FVotingMode && !FVoteConfirmed;
            parts << (waiting ? QStringLiteral("your vote, waiting for the server")
                              : QStringLiteral("your vote"));
        }
        item->setData(Qt::AccessibleDescriptionRole, parts.join(QStringLiteral(", ")));
        item->setData(Qt::CheckStateRole, voted ? Qt::Checked : Qt::Unchecked);
        if (!FVotingMode) {
            // Part 1 is the vote count added above, which is there only outside voting mode.
            if (QTableWidgetItem* votes = sgCaptions->item(row, 0))
                votes->setData(Qt::AccessibleTextRole, parts.value(1));
            if (QTableWidgetItem* author = sgCaptions->item(row, 1))
                author->setData(Qt::AccessibleTextRole, QStringLiteral("Author: %1").arg(author->text()));
        }
    }
}

void TCaptionsGrid::SelectCell(int row, int col)
{
    if (FFilling || !sgCaptions->isEnabled() || row < 0 || col < 0)
        return;
    const QTableWidgetItem* item = sgCaptions->item(row, col);
    if (!item || !item->data(Qt::UserRole).isValid())
        return;
    // The old mark is kept so that a refusal can restore it: with row 1 confirmed and row 3
    // refused, VoteResult goes back to row 1, still confirmed.
    FPrevVotedRow = FVotedRow;
    FPrevVoteConfirmed = FVoteConfirmed;
    FVotedRow = row;
    // Disabling the table keeps a second vote from starting before VoteResult answers this one.
    sgCaptions->setEnabled(false);
    FVoteConfirmed = false;
    UpdateAccessibleState();
    sgCaptions->viewport()->update();
    // The action runs aSendVoteExecute, which reads FVotedRow, so the row has to be stored before
    // this.
    aSendVote->trigger();
    FHost.FocusMessageEdit(true);
}

// Returns whether the key was used up. A digit names a row directly, so 3 means row 2; with only
// two captions nothing is voted for, yet the key still goes no further to the table.
bool TCaptionsGrid::VoteKey(const QKeyEvent& key)
{
    // Digits and Enter on the keypad carry a modifier of their own, which must not count; with
    // Shift, Ctrl or Alt the key is left to the table.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (modifiers != Qt::NoModifier)
        return false;
    int row = -1;
    if (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Space)
        row = sgCaptions->currentRow();
    else if (key.key() >= Qt::Key_1 && key.key() <= Qt::Key_9)
        row = key.key() - Qt::Key_1;
    else
        return false;
    if (row >= 0 && row < sgCaptions->rowCount()) {
        // The highlight moves to the row first, so a digit shows which caption it chose.
        sgCaptions->setCurrentCell(row, FCaptionCol);
        SelectCell(row, FCaptionCol);
    }
    return true;
}

void TCaptionsGrid::aSendVoteExecute()
{
    FClient.SendVote(FVotedRow);
}

void TCaptionsGrid::VoteResult(bool accepted)
{
    if (accepted) {
        FVoteConfirmed = true;
    } else {
        FVotedRow = FPrevVotedRow;
        FVoteConfirmed = FPrevVoteConfirmed;
    }
    UpdateAccessibleState();
    if (isVisible()) {
        // The table takes votes again only while the phase is still gpVoting, so an answer that
        // comes after the phase has ended leaves it disabled.
        if (Phase() == gpVoting)
            sgCaptions->setEnabled(true);
        sgCaptions->viewport()->update();
    }
}

void TCaptionsGrid::SetHover(int row, int col)
{
    FHoverRow = row;
    FHoverCol = col;
    // The row already voted for keeps the plain arrow, as does the space beside the rows, where
    // the row is -1.
    const bool overRow = row >= 0 && row != FVotedRow;
    sgCaptions->viewport()->setCursor(overRow ? Qt::PointingHandCursor : Qt::ArrowCursor);
    sgCaptions->viewport()->update();
}

void TCaptionsGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A hidden grid skips this work; showEvent fits the columns and rows once it appears.
    if (isVisible()) {
        FitColumns(false);
        UpdateRowHeights();
        sgCaptions->viewport()->update();
    }
}

void TCaptionsGrid::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    FitColumns(false);
    // Heights come after FitColumns, since the new width can change how the captions wrap.
    UpdateRowHeights();
}

bool TCaptionsGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == sgCaptions) {
        // Returning true keeps a voting key from the table's own key handling.
        if (event->type() == QEvent::KeyPress && VoteKey(*static_cast<QKeyEvent*>(event)))
            return true;
        // The keyboard highlight shows only while the table has the focus.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
            sgCaptions->viewport()->update();
    } else if (watched == sgCaptions->viewport()) {
        if (event->type() == QEvent::MouseMove) {
            const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
            SetHover(sgCaptions->rowAt(pos.y()), sgCaptions->columnAt(pos.x()));
        } else if (event->type() == QEvent::Leave) {
            // Without this the last row would stay tinted after the pointer has left.
            SetHover(-1, -1);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace oru
