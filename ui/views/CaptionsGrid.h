#pragma once

#include "ui/views/SkinColours.h"

#include <QFont>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QWidget>

class QAction;
class QKeyEvent;

namespace oru {

class IViewHost;
class TOruClient;
class TUserProfile;
class TCaptionsGrid;

// Draws every cell of the captions grid: hover tint, vote highlight, wrapped text and font sizes.
class TCaptionCellDelegate : public QStyledItemDelegate {
public:
    explicit TCaptionCellDelegate(TCaptionsGrid& grid);
    void paint(
        QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The cells are read-only and their vote mark is the grid's: no editing, no check box to toggle.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
        const QModelIndex& index) override;

private:
    TCaptionsGrid& FGrid;
};

// The table of the captions grid. Typed letters never move its highlight: a caption is chosen by the
// arrows, never by a search through the captions' first letters.
class TCaptionsTable : public QTableWidget {
public:
    using QTableWidget::QTableWidget;
    void keyboardSearch(const QString&) override { }
};

// The captions of the round on the captions page: text only for the vote (phase 3), with votes and
// authors for the results (phase 4). The user votes by clicking a caption or, while the table has the
// focus, by Enter or Space on the highlighted caption or by the number keys 1 to 9 for that row; the
// arrows move the highlight without voting.
class TCaptionsGrid : public QWidget {
    Q_OBJECT
public:
    // The row heights of caption cells never go below this.
    static constexpr int MinRowHeight = 18;
    // The height of the captions title above the table.
    static constexpr int CaptionsTitleHeight = 26;

    TCaptionsGrid(
        TOruClient& client, const TUserProfile& profile, IViewHost& host, QWidget* parent = nullptr);

    // Refills from the current room in voting mode (true) or results mode (false).
    void FillCaptionsGrid(bool voting);
    // One empty row and no vote, as each preparing phase leaves it and as the grid waits for the
    // captions of a new round.
    void Reset();
    // The window's captions title goes on top of the table, on this page.
    void SetTitlePanel(QWidget* panel);
    // The server's answer to the vote last sent.
    void VoteResult(bool accepted);
    void SetVoteConfirmed(bool confirmed) { FVoteConfirmed = confirmed; }
    void ApplyColours(const TSkinColours& colours);

    int CaptionCol() const { return FCaptionCol; }
    int VotedRow() const { return FVotedRow; }
    bool VoteConfirmed() const { return FVoteConfirmed; }
    int HoverRow() const { return FHoverRow; }
    // The row the keyboard highlight is on while the table has the focus; -1 otherwise.
    int KeyboardRow() const;

    // What the drawing uses for a cell: its background, and the font and text rectangle of its text
    // (the rectangle is relative to the cell's top left).
    QColor CellColor(int row, int col) const;
    struct TCellText {
        QFont Font;
        QRect Rect;
    };
    TCellText CellText(int row, int col, int cellWidth) const;

    TCaptionsTable* sgCaptions;
    QAction* aSendVote;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void aSendVoteExecute();
    // A cell holding a caption, chosen by a click or a key, is a vote for that caption.
    void SelectCell(int row, int col);
    // Enter, Space and the number keys vote; true when the key was one of them.
    bool VoteKey(const QKeyEvent& key);
    // What a screen reader says of each caption: its text, its place, its votes and whether it is the
    // user's vote.
    void UpdateAccessibleState();
    void AnnounceNewCaptions();
    void SetHover(int row, int col);
    // Row heights follow each caption's wrapped text.
    void UpdateRowHeights();
    void FitColumns(bool atFill);
    int Phase() const;

    TOruClient& FClient;
    const TUserProfile& FProfile;
    IViewHost& FHost;
    bool FVotingMode = true;
    int FCaptionCol = 0;
    int FVotedRow = -1;
    bool FVoteConfirmed = false;
    int FPrevVotedRow = -1;
    bool FPrevVoteConfirmed = false;
    int FHoverRow = -1;
    int FHoverCol = -1;
    bool FFilling = false;
};

} // namespace oru
