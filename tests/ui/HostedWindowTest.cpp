/*
 * Drives the real game window by its widgets and actions against an in-process server, and checks
 * what the window then shows. Each test starts from the fixture's state, with Ann already logged
 * on as a guest in the lobby. Replies arrive through the event loop, so a step that depends on one
 * waits for its visible result before the next step runs. Ben's engine is polled by a timer on the
 * same thread, so it advances only while events are processed.
 */
#include "tests/ui/HostedWindow.h"

#include "engine/OruClient.h"
#include "engine/OruClientRoom.h"
#include "profile/UserProfile.h"
#include "protocol/Codes.h"
#include "ui/dialogs/FormAbout.h"
#include "ui/dialogs/FormSettings.h"
#include "ui/dialogs/FormUserInfo.h"
#include "ui/logon/FormLogon.h"
#include "ui/main/FormMain.h"
#include "ui/main/SkinButton.h"
#include "ui/views/ChatView.h"
#include "ui/views/GameView.h"
#include "ui/views/LobbyView.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>

#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace oru::test {
namespace {

// The steps build on each other: lobby, room, second player, round, then back to the lobby. ASSERT
// guards states that later steps need, while EXPECT checks details that may fail without ending
// the test.
TEST_F(HostedWindow, TheLobbyFillsAJoinedRoomChatsAndTheGameViewFollowsThePhases)
{
    TFormMain& window = *FormMain;
    QTableWidget* rooms = window.LobbyView->lvRooms;
    // The row must exist before item(0, ...) is read, because QTableWidget returns null for a
    // missing item.
    ASSERT_TRUE(WaitFor([&] { return rooms->rowCount() == 1; }));
    EXPECT_EQ(rooms->item(0, TLobbyView::colName)->text(), QStringLiteral("Open Table"));
    EXPECT_TRUE(window.LobbyShowing());
    ASSERT_TRUE(WaitFor([&] { return window.lLocationInfo->text() == QStringLiteral("Lobby"); }));
    window.ChatView->eMessage->setText(QStringLiteral("hello lobby"));
    window.ChatView->aSendMessage->trigger();
    ASSERT_TRUE(WaitFor([] { return ChatText().contains(QStringLiteral("<Ann> hello lobby")); }));

    rooms->selectRow(0);
    window.aNext->trigger();
    ASSERT_TRUE(WaitFor([&] { return window.pcDesignTabs->currentWidget() == window.tsRoom; }));
    EXPECT_EQ(window.lLocationInfo->text(), QStringLiteral("Room: Open Table"));
    EXPECT_FALSE(window.btNext->isEnabled());
    // Ann is alone here, so no round runs; this has to be checked before Ben joins.
    EXPECT_EQ(window.GameView->pcCaptions->currentWidget(), window.GameView->tsIdle);

    window.ChatView->eMessage->setText(QStringLiteral("hello from the window"));
    window.ChatView->aSendMessage->trigger();
    ASSERT_TRUE(WaitFor([] { return ChatText().contains(QStringLiteral("hello from the window")); }));

    LogOnBen();
    FBen.RequestRoomsList();
    ASSERT_TRUE(WaitFor([&] { return FBen.RoomCount() == 1; }));
    FBen.JoinRoom(OruClient->CurrentRoomId());
    ASSERT_TRUE(WaitFor([&] { return window.ChatView->lvUsers->rowCount() == 2; }));
    // The two engines learn of the join separately, so Ann's list can show two users before Ben's
    // engine knows its room. Without this wait, the next line could send his text with the wrong
    // room id.
    ASSERT_TRUE(WaitFor([&] { return FBen.CurrentRoomId() == OruClient->CurrentRoomId(); }));
    FBen.ParseInput("hi Ann", FBen.CurrentRoomId());
    ASSERT_TRUE(WaitFor([] { return ChatText().contains(QStringLiteral("hi Ann")); }));

    // Two players start a round: the picture phase reaches the game view and the clock in the title.
    ASSERT_TRUE(WaitFor(
        [&] { return window.GameView->pcCaptions->currentWidget() == window.GameView->tsEnterCaption; }));
    EXPECT_TRUE(window.pTimeLeft->isVisible());
    window.GameView->eCaption->setPlainText(QStringLiteral("A caption from the window"));
    window.GameView->aSendCaption->trigger();
    ASSERT_TRUE(WaitFor([&] {
        return window.GameView->lCaptionResult->text() == QStringLiteral("Your caption was accepted");
    }));

    window.aBack->trigger();
    // The server puts a user who leaves a room back in its lobby.
    ASSERT_TRUE(WaitFor([&] { return window.lLocationInfo->text() == QStringLiteral("Lobby"); }));
    EXPECT_TRUE(window.LobbyShowing());
    EXPECT_TRUE(window.btNext->isEnabled());
    // The list drops from two rows to one because it now shows the lobby, where Ann is alone; Ben
    // stays in the room.
    ASSERT_TRUE(WaitFor([&] { return window.ChatView->lvUsers->rowCount() == 1; }));
}

TEST_F(HostedWindow, TheMenuButtonsOpenSettingsAboutAndTheOwnProfile)
{
    TFormMain& window = *FormMain;

    // The value is copied before the dialog changes it, so the test works from either start: if it
    // was true, the box is cleared and the label must end up hidden.
    const bool shown = UserProfile->ShowConnectedTime;
    EXPECT_TRUE(WhileModal<TFormSettings>([&] { window.btSettings->click(); },
        [&](TFormSettings& dialog) {
            EXPECT_EQ(FormSettings, &dialog);
            dialog.cbShowConnectedTime->setChecked(!shown);
            dialog.btOK->click();
        }));
    EXPECT_EQ(FormSettings, nullptr);
    EXPECT_EQ(UserProfile->ShowConnectedTime, !shown);
    // isVisibleTo ignores whether the window itself is on screen and tests only the label's state
    // within it.
    EXPECT_EQ(window.lConnected->isVisibleTo(&window), !shown);

    EXPECT_TRUE(WhileModal<TFormAbout>([&] { window.btAbout->click(); },
        [](TFormAbout& dialog) {
            // A guest sees the guest line, not a member name.
            EXPECT_FALSE(dialog.lGuestInfo->isHidden());
            EXPECT_TRUE(dialog.lMemberInfo->isHidden());
            dialog.aOK->trigger();
        }));
    EXPECT_EQ(FormAbout, nullptr);

    // The own profile arrives through the queue; the heartbeat shows it and reports an accepted dialog.
    EXPECT_TRUE(WhileModal<TFormUserInfo>([&] { window.btMyInfo->click(); },
        [](TFormUserInfo& dialog) {
            EXPECT_EQ(FormUserInfo, &dialog);
            EXPECT_EQ(dialog.eUserName->text(), QStringLiteral("Ann"));
            dialog.accept();
        }));
    ASSERT_TRUE(
        WaitFor([] { return ChatText().contains(QStringLiteral("Profile was updated successfully")); }));
    EXPECT_TRUE(ChatText().contains(QStringLiteral("ORU server")));
    EXPECT_EQ(FormUserInfo, nullptr);
    // Zero means the shown profile has left the queue, so no further dialog is waiting to open.
    EXPECT_EQ(window.PendingUserInfos(), 0u);
}

} // namespace
} // namespace oru::test
