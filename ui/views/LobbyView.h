#pragma once

#include "ui/views/SkinColours.h"

#include <QWidget>

class QAction;
class QMenu;
class QTableWidget;

namespace oru {

class IViewHost;
class TOruClient;

// The lobby page: the rooms the server announced, fullest first, and the way into one of them.
class TLobbyView : public QWidget {
    Q_OBJECT
public:
    enum TColumn {
        colNumber,
        colName,
        colPublicity,
        colCleanness,
        colGame,
        colUsers,
        colDescription,
        ColumnCount
    };

    TLobbyView(TOruClient& client, IViewHost& host, QWidget* parent = nullptr);

    // Rebuilds the rows from the engine's rooms: by user count, ties in the server's order.
    void FillRoomsList();
    void ClearRoomsList();
    // Sets up the popup's items for the selected row, as each opening of the menu does.
    void UpdateRoomsPopup();
    void ApplyColours(const TSkinColours& colours);

    QTableWidget* lvRooms;
    QMenu* pmRooms;
    QAction* pmiJoin;
    QAction* pmiRefreshRooms;
    QAction* aRequestRoomsList;
    QAction* aRequestJoin;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void aRequestRoomsListExecute();
    void aRequestJoinExecute();
    // The room id of the selected row, or nothing.
    bool SelectedRoomId(int32_t& roomId) const;

    TOruClient& FClient;
    IViewHost& FHost;
};

} // namespace oru
