#pragma once

#include "ui/main/SkinColours.h"

#include <QFont>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QWidget>

class QAction;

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

private:
    TCaptionsGrid& FGrid;
};

// The captions of the round on the captions page: text only for the vote (phase 3), with votes and
// authors for the results (phase 4). The user votes by selecting a caption.
class TCaptionsGrid : public QWidget {
    Q_OBJECT
public:
    // The row heights of caption cells never go below this.
    static constexpr int MinRowHeight = 18;
    // The window's captions title floats over the top of this page in both of its phases.
    static constexpr int CaptionsTitleHeight = 26;

    TCaptionsGrid(
        TOruClient& client, const TUserProfile& profile, IViewHost& host, QWidget* parent = nullptr);

    // Refills from the current room in voting mode (true) or results mode (false).
    void FillCaptionsGrid(bool voting);
    // One empty row, as each preparing phase leaves it.
    void Reset();
    // The server's answer to the vote last sent.
    void VoteResult(bool accepted);
    void SetVoteConfirmed(bool confirmed) { FVoteConfirmed = confirmed; }
    void ApplyColours(const TSkinColours& colours);

    int CaptionCol() const { return FCaptionCol; }
    int VotedRow() const { return FVotedRow; }
    bool VoteConfirmed() const { return FVoteConfirmed; }
    int HoverRow() const { return FHoverRow; }

    // What the drawing uses for a cell: its background, and the font and text rectangle of its text
    // (the rectangle is relative to the cell's top left).
    QColor CellColor(int row, int col) const;
    struct TCellText {
        QFont Font;
        QRect Rect;
    };
    TCellText CellText(int row, int col, int cellWidth) const;

    QTableWidget* sgCaptions;
    QAction* aSendVote;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void aSendVoteExecute();
    // A selected cell holding a caption is a vote for that caption.
    void SelectCell(int row, int col);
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
