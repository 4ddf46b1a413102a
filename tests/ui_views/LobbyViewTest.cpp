/*
 * Checks the lobby's table of rooms: its order, the text of its cells, its popup actions, joining
 * with Enter, refreshing and clearing. Most tests deliver a list through the fixture and then call
 * FillRoomsList themselves, because the table is compared only after that explicit fill. What is
 * shown is read back from the table's items, and what the view asks for is read from the frames
 * that were sent. Rows follow the sorted order, so a row index in a test is not a position in the
 * delivered list.
 */
#include "tests/ui_views/ViewsFixture.h"

#include "ui/views/LobbyView.h"

#include <QAction>
#include <QKeyEvent>
#include <QTableWidget>

namespace oru::test {
namespace {

class LobbyViewTest : public ViewsTest {
protected:
    LobbyViewTest() { View.resize(860, 300); }

    QStringList Column(int column) const
    {
        QStringList cells;
        // QTableWidget::item gives null for a cell that was never set, so a column can be read
        // here only if the view puts an item in each of its rows, blank texts included.
        for (int row = 0; row < View.lvRooms->rowCount(); ++row)
            cells << View.lvRooms->item(row, column)->text();
        return cells;
    }
    void Select(int row) { View.lvRooms->selectRow(row); }
    void PressEnter()
    {
        // The event is sent straight to the table and handled before sendEvent returns, so no
        // shown or focused window is needed and the sent frames can be read right after.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(View.lvRooms, &press);
    }

    TLobbyView View { Client, Host };
};

struct OrderCase {
    const char* Name;
    std::vector<int> Users; // user counts in the server's order, room ids 1, 2, ...
    QStringList Names; // rows as shown
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name when it fails, not
// the raw bytes of the struct.
void PrintTo(const OrderCase& c, std::ostream* os)
{
    *os << c.Name;
}

class LobbyOrder : public LobbyViewTest, public ::testing::WithParamInterface<OrderCase> { };

TEST_P(LobbyOrder, FullestFirstTiesInServerOrderNumbered)
{
    std::vector<TListedRoom> rooms;
    for (size_t i = 0; i < GetParam().Users.size(); ++i)
        rooms.push_back(
            Room(static_cast<int32_t>(i + 1), "R" + std::to_string(i + 1), GetParam().Users[i], 50));
    // With users { 2, 5, 2, 5 } the rooms with 5 come first and keep their order, R2 then R4,
    // followed by R1 and R3. A sort that is not stable could pass the other cases and fail on the
    // ties.
    DeliverRooms(rooms);
    View.FillRoomsList();
    EXPECT_EQ(Column(TLobbyView::colName), GetParam().Names);
    QStringList numbers;
    // The number column counts rows as shown, from 1, and is not the room id: for { 1, 9, 4 } the
    // first row is R2 with number "1".
    for (int i = 1; i <= GetParam().Names.size(); ++i)
        numbers << QString::number(i);
    EXPECT_EQ(Column(TLobbyView::colNumber), numbers);
}

INSTANTIATE_TEST_SUITE_P(Lobby, LobbyOrder,
    ::testing::Values(OrderCase { "all equal keep the server's order", { 3, 3, 3 }, { "R1", "R2", "R3" } },
        OrderCase { "fullest first", { 1, 9, 4 }, { "R2", "R3", "R1" } },
        OrderCase { "ties after the fullest", { 2, 5, 2, 5 }, { "R2", "R4", "R1", "R3" } },
        OrderCase { "empty list", {}, {} }));

TEST_F(LobbyViewTest, CellsShowNamesMaxedAndPhases)
{
    // The three rooms surround the limit of 20: 19 shows its count, while 20 and 30 both show
    // MAXED. "Over" also carries 5 and 9 where the others have 0 or 1, and such values must give
    // blank cells.
    DeliverRooms({ Room(1, "Full", 20, 20, gpVoting, 1, 1), Room(2, "Below", 19, 20, gpIdle, 0, 0),
        Room(3, "Over", 30, 20, gpEnding, 5, 9) });
    View.FillRoomsList();
    EXPECT_EQ(Column(TLobbyView::colName), (QStringList { "Over", "Full", "Below" }));
    EXPECT_EQ(Column(TLobbyView::colUsers), (QStringList { "MAXED", "MAXED", "19" }));
    EXPECT_EQ(Column(TLobbyView::colGame), (QStringList { "ending", "voting", "" }));
    EXPECT_EQ(Column(TLobbyView::colPublicity), (QStringList { "", "Members Only", "Open House" }));
    EXPECT_EQ(Column(TLobbyView::colCleanness), (QStringList { "", "Clean", "Dirty" }));
    EXPECT_EQ(Column(TLobbyView::colDescription), (QStringList { "Over room", "Full room", "Below room" }));
    // The first cell keeps the room id under UserRole, which ties a sorted row to its room: row 0
    // is "Over", delivered last with id 3.
    EXPECT_EQ(View.lvRooms->item(0, 0)->data(Qt::UserRole).toInt(), 3);
}

TEST_F(LobbyViewTest, MarkupInRoomNamesIsShownAsText)
{
    DeliverRooms({ Room(1, "<b>bold</b><img src=x>", 1, 5) });
    View.FillRoomsList();
    EXPECT_EQ(View.lvRooms->item(0, TLobbyView::colName)->text(), "<b>bold</b><img src=x>");
}

struct PopupCase {
    const char* Name;
    // Counts rows after sorting: "Here" with 9 users is row 0 and "There" with 1 user is row 1.
    int SelectRow; // -1 none
    bool EnterFirstRoom;
    bool JoinEnabled;
};
void PrintTo(const PopupCase& c, std::ostream* os)
{
    *os << c.Name;
}

class LobbyPopup : public LobbyViewTest, public ::testing::WithParamInterface<PopupCase> { };

TEST_P(LobbyPopup, JoinOnlyForAnotherKnownRoom)
{
    const std::vector<TListedRoom> rooms { Room(5, "Here", 9, 20), Room(6, "There", 1, 20) };
    // Both branches give the same two rows and differ only in whether the player is inside room 5.
    // That is why row 0 can be joined in one case and not in the other.
    if (GetParam().EnterFirstRoom)
        EnterRoom(rooms);
    else
        DeliverRooms(rooms);
    View.FillRoomsList();
    if (GetParam().SelectRow >= 0)
        Select(GetParam().SelectRow);
    View.UpdateRoomsPopup();
    EXPECT_EQ(View.pmiJoin->isEnabled(), GetParam().JoinEnabled);
    EXPECT_TRUE(View.pmiRefreshRooms->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(Lobby, LobbyPopup,
    ::testing::Values(PopupCase { "no selection", -1, false, false },
        PopupCase { "another room", 1, true, true }, PopupCase { "the current room", 0, true, false },
        PopupCase { "in the lobby", 0, false, true }));

TEST_F(LobbyViewTest, EnterJoinsTheSelectedRoomOnly)
{
    DeliverRooms({ Room(5, "A", 9, 20), Room(6, "B", 1, 20) });
    View.FillRoomsList();
    // With nothing selected the first Enter must send nothing, so the single join counted below
    // belongs to the second press, on row 1, which is room 6.
    View.lvRooms->clearSelection();
    PressEnter();
    Select(1);
    PressEnter();
    const auto joins = SentFrames(csJoin);
    // A fatal check, because joins[0] is read next and would be out of range on an empty list.
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(joins[0].Header().RoomId, 6);
}

TEST_F(LobbyViewTest, RefreshAsksForTheListAndClearEmptiesIt)
{
    View.pmiRefreshRooms->trigger();
    EXPECT_EQ(SentFrames(csRoomsRequest).size(), 1u);
    DeliverRooms({ Room(5, "A", 9, 20) });
    View.FillRoomsList();
    View.ClearRoomsList();
    EXPECT_EQ(View.lvRooms->rowCount(), 0);
}

TEST_F(LobbyViewTest, HiddenListIsRebuiltWithoutTakingTheFocus)
{
    // View is never shown in this test, while another window is shown and activated; filling the
    // hidden table must still produce its row.
    QWidget other;
    other.show();
    other.activateWindow();
    DeliverRooms({ Room(5, "A", 9, 20) });
    View.FillRoomsList();
    EXPECT_EQ(View.lvRooms->rowCount(), 1);
    EXPECT_FALSE(View.lvRooms->hasFocus());
}

} // namespace
} // namespace oru::test
