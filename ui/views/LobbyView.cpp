/*
 * Shows the client's rooms as table rows, fullest first, and turns user input into requests to the
 * client. A fill reads the rooms from the client and stores each room's id in its row; joining
 * later reads that id back from the selected row, so it doesn't depend on row order. The context
 * menu, a double click and the Enter keys all end in the same join action. Requesting the list
 * only sends the request: the table changes when the fill or clear method is called.
 */
#include "ui/views/LobbyView.h"

#include "engine/OruClient.h"
#include "protocol/Codes.h"
#include "ui/base/Text.h"
#include "ui/views/ViewHost.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

#include <vector>

namespace oru {

namespace {
struct TColumnDesign {
    const char* Caption;
    int Width;
};
// The position in this array is the column index, so the order must match the cells array built in
// FillRoomsList. The last width doesn't hold, as the header stretches its last section over the
// remaining space.
constexpr TColumnDesign RoomColumns[TLobbyView::ColumnCount] = { { "N", 20 }, { "Room name", 200 },
    { "Publicity", 100 }, { "Cleanness", 80 }, { "Game", 80 }, { "Users", 70 }, { "Description", 300 } };
} // namespace

TLobbyView::TLobbyView(TOruClient& client, IViewHost& host, QWidget* parent)
    : QWidget(parent)
    , FClient(client)
    , FHost(host)
{
    setObjectName("tsLobby");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    lvRooms = new QTableWidget(0, ColumnCount, this);
    lvRooms->setAccessibleName(QStringLiteral("Rooms"));
    lvRooms->setObjectName("lvRooms");
    lvRooms->setFrameShape(QFrame::NoFrame);
    lvRooms->setShowGrid(true);
    lvRooms->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvRooms->setSelectionMode(QAbstractItemView::SingleSelection);
    lvRooms->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvRooms->setWordWrap(false);
    lvRooms->verticalHeader()->hide();
    lvRooms->horizontalHeader()->setSectionsClickable(false);
    lvRooms->horizontalHeader()->setHighlightSections(false);
    lvRooms->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lvRooms->horizontalHeader()->setStretchLastSection(true);
    QFont font("Arial");
    font.setPixelSize(13);
    lvRooms->setFont(font);
    lvRooms->verticalHeader()->setDefaultSectionSize(QFontMetrics(font).height() + 4);
    for (int c = 0; c < ColumnCount; ++c) {
        lvRooms->setHorizontalHeaderItem(c, new QTableWidgetItem(RoomColumns[c].Caption));
        lvRooms->setColumnWidth(c, RoomColumns[c].Width);
    }
    lvRooms->setContextMenuPolicy(Qt::CustomContextMenu);
    // Lets eventFilter see the table's key presses and focus changes without subclassing
    // QTableWidget.
    lvRooms->installEventFilter(this);
    layout->addWidget(lvRooms);

    aRequestRoomsList = new QAction("Request rooms list", this);
    aRequestRoomsList->setObjectName("aRequestRoomsList");
    aRequestJoin = new QAction("Join to this room", this);
    aRequestJoin->setObjectName("aRequestJoin");
    connect(aRequestRoomsList, &QAction::triggered, this, &TLobbyView::aRequestRoomsListExecute);
    connect(aRequestJoin, &QAction::triggered, this, &TLobbyView::aRequestJoinExecute);

    pmRooms = new QMenu(this);
    pmRooms->setObjectName("pmRooms");
    pmiJoin = pmRooms->addAction("Join to this room");
    pmiRefreshRooms = pmRooms->addAction("Refresh list");
    QFont bold = pmiJoin->font();
    bold.setBold(true);
    pmiJoin->setFont(bold);
    connect(pmiJoin, &QAction::triggered, aRequestJoin, &QAction::trigger);
    connect(pmiRefreshRooms, &QAction::triggered, aRequestRoomsList, &QAction::trigger);
    // The entries are updated before the menu opens, so their state fits the current selection.
    // The position arrives in viewport coordinates, hence the mapping through the viewport and not
    // the table.
    connect(lvRooms, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        UpdateRoomsPopup();
        pmRooms->popup(lvRooms->viewport()->mapToGlobal(pos));
    });
    connect(lvRooms, &QTableWidget::cellDoubleClicked, aRequestJoin, &QAction::trigger);

    ApplyColours(TSkinColours::Designed());
}

void TLobbyView::ApplyColours(const TSkinColours& colours)
{
    SetContentColours(lvRooms, colours.Content, colours.Text);
}

// Rebuilds the table by repeated selection: each pass takes the fullest room not yet placed. The
// strict comparison keeps equal rooms in the client's order, so user counts 3, 7, 7 give the rooms
// at indexes 1, 2, 0. Clearing first also drops the old selection.
void TLobbyView::FillRoomsList()
{
    ClearRoomsList();
    const int count = FClient.RoomCount();
    std::vector<bool> placed(static_cast<size_t>(count), false);
    for (int n = 0; n < count; ++n) {
        int best = -1;
        for (int i = 0; i < count; ++i) {
            if (!placed[static_cast<size_t>(i)]
                && (best < 0 || FClient.Rooms(i).UserCount() > FClient.Rooms(best).UserCount()))
                best = i;
        }
        // best is a valid index here: pass n has placed only n rooms, fewer than count, so one is
        // left to find.
        placed[static_cast<size_t>(best)] = true;
        const TOruClientRoom& room = FClient.Rooms(best);
        const QString users = room.UserCount() >= room.MaxUsers() ? QStringLiteral("MAXED")
                                                                  : QString::number(room.UserCount());
        const QString cells[ColumnCount] = { QString::number(n + 1), ToQ(room.Name()),
            ToQ(PublicityText(room.Publicity())), ToQ(CleannessText(room.Cleanness())),
            ToQ(PhaseText(room.Phase())), users, ToQ(room.Description()) };
        lvRooms->insertRow(n);
        for (int c = 0; c < ColumnCount; ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            lvRooms->setItem(n, c, item);
        }
        // The number shown is just the row's rank; the id kept beside it is what SelectedRoomId
        // returns.
        lvRooms->item(n, colNumber)->setData(Qt::UserRole, room.RoomId());
    }
    if (lvRooms->isEnabled() && lvRooms->isVisible() && lvRooms->focusPolicy() != Qt::NoFocus)
        lvRooms->setFocus();
}

void TLobbyView::ClearRoomsList()
{
    // Removes the rows with their items but keeps the column headers.
    lvRooms->setRowCount(0);
}

// Returns false with roomId untouched when no row is selected.
bool TLobbyView::SelectedRoomId(int32_t& roomId) const
{
    const auto rows = lvRooms->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return false;
    roomId = lvRooms->item(rows.first().row(), colNumber)->data(Qt::UserRole).toInt();
    return true;
}

void TLobbyView::UpdateRoomsPopup()
{
    int32_t roomId = -1;
    // The order matters: roomId is filled by the first call, and the later checks run only if that
    // succeeded. The entry is disabled for a room the client no longer knows and for the current
    // room.
    pmiJoin->setEnabled(SelectedRoomId(roomId) && FClient.FindRoom(roomId) && !FClient.IsCurrentRoom(roomId));
}

void TLobbyView::aRequestRoomsListExecute()
{
    FClient.RequestRoomsList();
}

void TLobbyView::aRequestJoinExecute()
{
    lvRooms->setFocus();
    int32_t roomId = -1;
    if (SelectedRoomId(roomId))
        FClient.JoinRoom(roomId);
}

bool TLobbyView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lvRooms) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            int32_t roomId = -1;
            // Enter is consumed only when a row is selected; otherwise it takes the normal path
            // below.
            if ((key == Qt::Key_Return || key == Qt::Key_Enter) && SelectedRoomId(roomId)) {
                aRequestJoin->trigger();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // The event isn't consumed, so the table still handles its own loss of focus.
            FHost.DrawFocusFrame(lvRooms);
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace oru
