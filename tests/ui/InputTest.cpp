#include "tests/support/UrlRecorder.h"
#include "tests/ui/HostedWindow.h"

#include "engine/OruClientRoom.h"
#include "profile/UserProfile.h"
#include "ui/base/Text.h"
#include "ui/dialogs/DialogLook.h"
#include "ui/dialogs/FormAbout.h"
#include "ui/dialogs/FormSettings.h"
#include "ui/dialogs/FormUserInfo.h"
#include "ui/main/SkinButton.h"
#include "ui/views/CaptionsGrid.h"
#include "ui/views/GameView.h"
#include "ui/views/LobbyView.h"

#include <QAction>
#include <QColorDialog>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFontDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>
#include <QUrl>
#include <QWindow>

#include <utility>
#include <vector>

namespace oru::test {

namespace {

// Input reaches the windows the way the window system delivers it: mouse events go to the top-level
// window, which finds the widget under the point, runs the event filters on the way and turns a right
// press into a context-menu request; keys go to the active window, whose shortcuts see them first.
class Input : public HostedWindow {
protected:
    void SetUp() override
    {
        HostedWindow::SetUp();
        if (HasFatalFailure())
            return;
        Window = FormMain;
        Window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
        Rooms = Window->LobbyView->lvRooms;
        ASSERT_TRUE(WaitFor([this] {
            return Rooms->rowCount() == 1 && Window->lLocationInfo->text() == QStringLiteral("Lobby");
        }));
    }

    static QPoint InWindow(QWidget* widget, QPoint at)
    {
        return widget->mapTo(widget->window(), at.isNull() ? widget->rect().center() : at);
    }
    static void Click(QWidget* widget, QPoint at = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(widget->window()->windowHandle(), button, {}, InWindow(widget, at));
    }
    static void DoubleClick(QWidget* widget, QPoint at = {})
    {
        QTest::mouseDClick(widget->window()->windowHandle(), Qt::LeftButton, {}, InWindow(widget, at));
    }
    static void MoveMouse(QWidget* widget, QPoint at)
    {
        QTest::mouseMove(widget->window()->windowHandle(), InWindow(widget, at));
    }
    // A key for the window that holds the widget; the window's focused control receives it.
    static void Press(QWidget* inWindow, Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::keyClick(inWindow->window()->windowHandle(), key, modifiers);
    }
    // The menu key: the window system follows the key with a keyboard context-menu request to the
    // focused control.
    static void MenuKey(QWidget* inWindow)
    {
        Press(inWindow, Qt::Key_Menu);
        QWidget* focused = inWindow->window()->focusWidget();
        ASSERT_NE(focused, nullptr);
        const QPoint at = focused->rect().center();
        QContextMenuEvent request(QContextMenuEvent::Keyboard, at, focused->mapToGlobal(at));
        QApplication::sendEvent(focused, &request);
    }
    static QMenu* OpenMenu()
    {
        WaitFor([] { return QApplication::activePopupWidget() != nullptr; });
        return qobject_cast<QMenu*>(QApplication::activePopupWidget());
    }
    // A window manager gives the activation back to the window a dialog came from (the dialog below
    // it, or the window); the offscreen platform leaves no window active.
    template <class T>
    static bool Answering(const std::function<void()>& action, const std::function<void(T&)>& answer)
    {
        QWidget* const below = QApplication::activeModalWidget();
        QWidget* const active = below ? below : QApplication::activeWindow();
        const bool answered = WhileModal<T>(action, answer);
        if (active && active->isVisible()) {
            active->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(active));
        }
        return answered;
    }
    // Clicks a menu item. A window manager never activates a popup; the offscreen platform leaves the
    // closed popup active, so the activation goes back to the window the menu belongs to.
    static void Choose(QMenu* menu, QAction* item)
    {
        QWidget* owner = menu->parentWidget()->window();
        Click(menu, menu->actionGeometry(item).center());
        if (QApplication::activeWindow() != owner) {
            owner->activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(owner));
        }
    }
    static QPoint CellCentre(QTableWidget* list, int row, int col = 0)
    {
        return list->visualRect(list->model()->index(row, col)).center();
    }
    static int RowOf(QTableWidget* list, const QString& name)
    {
        for (int row = 0; row < list->rowCount(); ++row)
            if (list->item(row, 0) && list->item(row, 0)->text() == name)
                return row;
        return -1;
    }
    // The colour of the frame the window draws around one of its input controls.
    static QColor FrameColour(QWidget* control)
    {
        auto* frame = control->property("oruFocusFrame").value<QWidget*>();
        if (!frame)
            return {};
        return frame->grab().toImage().pixelColor(0, frame->height() / 2);
    }
    bool InRoom() const { return Window->lLocationInfo->text() == QStringLiteral("Room: Open Table"); }
    bool InLobby() const { return Window->lLocationInfo->text() == QStringLiteral("Lobby"); }
    // Ann in the game room with Ben, at the caption entry of a round; whileAlone runs before Ben comes.
    void PlayWithBen(const std::function<void()>& whileAlone)
    {
        Rooms->selectRow(0);
        Window->aNext->trigger();
        ASSERT_TRUE(WaitFor([this] { return InRoom(); }));
        whileAlone();
        LogOnBen();
        FBen.RequestRoomsList();
        ASSERT_TRUE(WaitFor([this] { return FBen.RoomCount() == 1; }));
        FBen.JoinRoom(OruClient->CurrentRoomId());
        TGameView& game = *Window->GameView;
        ASSERT_TRUE(WaitFor([&] { return game.pcCaptions->currentWidget() == game.tsEnterCaption; }));
    }

    TFormMain* Window = nullptr;
    QTableWidget* Rooms = nullptr;
};

const QColor Focused { 0x00, 0x38, 0x73 };
const QColor Unfocused { 0xEE, 0xED, 0xED };

TEST_F(Input, TheTitleBarDragsAndMaximisesAndTheWindowButtonsWork)
{
    TFormMain& window = *Window;
    // Both are hidden until the settings or a photo show them; here they take part as title parts.
    window.lConnected->show();
    window.imUserPicture->show();
    const QRect normal = window.geometry();
    struct TPart {
        const char* Name;
        QWidget* Widget;
        QPoint At;
        bool Maximises;
    };
    const TPart parts[] = {
        { "location", window.lLocationInfo, {}, true },
        { "user name", window.lUserInfo, {}, true },
        { "rank", window.lRankInfo, {}, true },
        { "left picture", window.imTopLeft, { 100, 20 }, true },
        { "middle picture", window.imTopMiddle, { 20, 88 }, true },
        { "right picture", window.imTopRight, { 300, 20 }, true },
        { "own photo", window.imUserPicture, {}, false },
        { "connected time", window.lConnected, {}, false },
    };
    for (const TPart& part : parts) {
        SCOPED_TRACE(part.Name);
        ASSERT_EQ(window.childAt(InWindow(part.Widget, part.At)), part.Widget);
        // A press asks the window system to move the window (refused offscreen); nothing else changes.
        Click(part.Widget, part.At);
        EXPECT_FALSE(window.Maximized());
        EXPECT_EQ(window.geometry(), normal);
        DoubleClick(part.Widget, part.At);
        EXPECT_EQ(window.Maximized(), part.Maximises);
        if (window.Maximized()) {
            DoubleClick(part.Widget, part.At);
            EXPECT_FALSE(window.Maximized());
            EXPECT_TRUE(WaitFor([&] { return window.geometry() == normal; }));
        }
    }

    const QScreen* screen = window.screen();
    for (const bool hideTaskbar : { false, true }) {
        SCOPED_TRACE(hideTaskbar ? "taskbar hidden" : "taskbar shown");
        UserProfile->HideTaskbar = hideTaskbar;
        Click(window.btMaximize);
        EXPECT_TRUE(window.Maximized());
        const QRect expected = hideTaskbar ? screen->geometry() : screen->availableGeometry();
        EXPECT_TRUE(WaitFor([&] { return window.geometry() == expected; }));
        Click(window.btMaximize);
        EXPECT_FALSE(window.Maximized());
        EXPECT_TRUE(WaitFor([&] { return window.geometry() == normal; }));
    }

    Click(window.btMinimize);
    EXPECT_TRUE(WaitFor([&] { return window.isMinimized(); }));
}

TEST_F(Input, TheSplittersMoveTheirBordersAndThePaperclipFollowsAndToggles)
{
    TFormMain& window = *Window;
    struct TDrag {
        const char* Name;
        QSplitter* Splitter;
        QPoint By;
        std::function<int()> Size;
        int Change;
    };
    const TDrag drags[] = {
        { "upper area and chat", window.splMain, { 0, -60 }, [&] { return window.pcDesignTabs->height(); },
            -60 },
        { "chat and users", window.ChatView->splUsers, { -50, 0 },
            [&] { return window.ChatView->pUsers->width(); }, 50 },
    };
    for (const TDrag& drag : drags) {
        SCOPED_TRACE(drag.Name);
        QWidget* handle = drag.Splitter->handle(1);
        const int before = drag.Size();
        const QPoint from = InWindow(handle, handle->rect().center() + QPoint(handle->width() / 4, 0));
        ASSERT_EQ(window.childAt(from), handle);
        QWindow* surface = window.windowHandle();
        QTest::mousePress(surface, Qt::LeftButton, {}, from);
        QTest::mouseMove(surface, from + drag.By);
        QTest::mouseRelease(surface, Qt::LeftButton, {}, from + drag.By);
        EXPECT_EQ(drag.Size(), before + drag.Change);
    }
    // The paperclip sits 2 px above the border it floats on.
    EXPECT_EQ(
        window.btAutoheight->y(), window.splMain->handle(1)->mapTo(window.pBottomWorkArea, QPoint()).y() - 2);
    const bool locked = window.AutoHeightLocked();
    Click(window.btAutoheight);
    EXPECT_EQ(window.AutoHeightLocked(), !locked);
    Click(window.btAutoheight);
    EXPECT_EQ(window.AutoHeightLocked(), locked);
}

TEST_F(Input, TheFrameShortcutsJoinRefreshLeaveShowTheAboutBoxAndGoBackToTheLogon)
{
    const TWarningLog warnings;
    TFormMain& window = *Window;
    Click(Rooms->viewport(), CellCentre(Rooms, 0, TLobbyView::colName));
    ASSERT_TRUE(Rooms->item(0, TLobbyView::colName)->isSelected());
    Press(&window, Qt::Key_Right, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([this] { return InRoom(); }));
    EXPECT_TRUE(window.ChatView->eMessage->hasFocus());

    // F5 works in a room too, and is held back for half a second after each use.
    Press(&window, Qt::Key_F5);
    EXPECT_FALSE(window.aRefresh->isEnabled());
    EXPECT_TRUE(WaitFor([&] { return window.aRefresh->isEnabled(); }));

    Press(&window, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([this] { return InLobby(); }));
    EXPECT_TRUE(window.LobbyShowing());
    EXPECT_TRUE(window.btNext->isEnabled());

    for (const Qt::Key close : { Qt::Key_Escape, Qt::Key_Return }) {
        SCOPED_TRACE(close);
        EXPECT_TRUE(Answering<TFormAbout>(
            [&] { Press(&window, Qt::Key_F1); }, [&](TFormAbout& about) { Press(&about, close); }));
        EXPECT_EQ(FormAbout, nullptr);
    }

    // Back in the lobby hands the user to the logon wizard at the next heartbeat.
    Press(&window, Qt::Key_Left, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([] { return FormMain == nullptr; }));
    EXPECT_TRUE(WaitFor([] { return FormLogon->isVisible(); }));
    // Every key has one owner: a second one would leave both dead.
    EXPECT_EQ(warnings.Containing(QStringLiteral("Ambiguous")), QStringList());
}

TEST_F(Input, AltXLeavesTheApplication)
{
    const TWarningLog warnings;
    Press(Window, Qt::Key_X, Qt::AltModifier);
    ASSERT_TRUE(WaitFor([] { return FormMain == nullptr; }));
    EXPECT_FALSE(FormLogon->isVisible());
    EXPECT_FALSE(OruClient->IsConnected());
    EXPECT_EQ(warnings.Containing(QStringLiteral("Ambiguous")), QStringList());
}

TEST_F(Input, TheRoomsListJoinsByDoubleClickEnterAndItsMenu)
{
    TFormMain& window = *Window;
    TLobbyView& lobby = *window.LobbyView;
    const QPoint room = CellCentre(Rooms, 0, TLobbyView::colName);
    struct TWay {
        const char* Name;
        std::function<void()> Join;
    };
    const TWay ways[] = {
        { "double click", [&] { DoubleClick(Rooms->viewport(), room); } },
        { "Enter on the clicked row",
            [&] {
                Click(Rooms->viewport(), room);
                Press(&window, Qt::Key_Return);
            } },
        { "right click, default item by keyboard",
            [&] {
                Click(Rooms->viewport(), room, Qt::RightButton);
                QMenu* menu = OpenMenu();
                ASSERT_EQ(menu, lobby.pmRooms);
                EXPECT_TRUE(lobby.pmiJoin->isEnabled());
                Press(menu, Qt::Key_Down);
                EXPECT_EQ(menu->activeAction(), lobby.pmiJoin);
                Press(menu, Qt::Key_Return);
            } },
        { "menu key, item clicked",
            [&] {
                Click(Rooms->viewport(), room);
                MenuKey(&window);
                QMenu* menu = OpenMenu();
                ASSERT_EQ(menu, lobby.pmRooms);
                Choose(menu, lobby.pmiJoin);
            } },
    };
    for (const TWay& way : ways) {
        SCOPED_TRACE(way.Name);
        Rooms->clearSelection();
        way.Join();
        ASSERT_TRUE(WaitFor([this] { return InRoom(); }));
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        Press(&window, Qt::Key_Left, Qt::AltModifier);
        ASSERT_TRUE(WaitFor([this] { return InLobby(); }));
    }

    // A click below the rows leaves nothing selected: the menu cannot join, but it refreshes the list.
    Click(Rooms->viewport(), QPoint(40, Rooms->viewport()->height() - 5));
    ASSERT_TRUE(Rooms->selectedItems().isEmpty());
    Rooms->item(0, TLobbyView::colName)->setData(Qt::UserRole + 7, true);
    Click(Rooms->viewport(), QPoint(40, Rooms->viewport()->height() - 5), Qt::RightButton);
    QMenu* menu = OpenMenu();
    ASSERT_EQ(menu, lobby.pmRooms);
    EXPECT_FALSE(lobby.pmiJoin->isEnabled());
    Press(menu, Qt::Key_Down);
    EXPECT_EQ(menu->activeAction(), lobby.pmiRefreshRooms);
    Press(menu, Qt::Key_Return);
    // The server's answer rebuilds the rows.
    EXPECT_TRUE(WaitFor([this] {
        return Rooms->rowCount() == 1
            && !Rooms->item(0, TLobbyView::colName)->data(Qt::UserRole + 7).isValid();
    }));
    Press(&window, Qt::Key_Return);
    EXPECT_TRUE(InLobby());
}

TEST_F(Input, TabMovesBetweenTheRoomsListAndTheMessageLineAndKeepsWhatWasTyped)
{
    TFormMain& window = *Window;
    QLineEdit* line = window.ChatView->eMessage;
    Click(line);
    ASSERT_TRUE(line->hasFocus());
    QTest::keyClicks(line, QStringLiteral("half a"));
    EXPECT_EQ(FrameColour(line), Focused);

    Press(&window, Qt::Key_Tab);
    EXPECT_TRUE(Rooms->hasFocus());
    EXPECT_EQ(FrameColour(Rooms), Focused);
    EXPECT_EQ(FrameColour(line), Unfocused);

    Press(&window, Qt::Key_Tab);
    EXPECT_TRUE(line->hasFocus());
    EXPECT_EQ(FrameColour(line), Focused);
    EXPECT_EQ(FrameColour(Rooms), Unfocused);
    QTest::keyClicks(line, QStringLiteral(" line"));
    EXPECT_EQ(line->text(), QStringLiteral("half a line"));
}

TEST_F(Input, TheMessageLineSendsRecallsAndScrollsTheLog)
{
    TFormMain& window = *Window;
    QLineEdit* line = window.ChatView->eMessage;
    Click(line);
    for (const char* text : { "first", "second" }) {
        QTest::keyClicks(line, QLatin1String(text));
        Press(&window, Qt::Key_Return);
        EXPECT_TRUE(line->text().isEmpty());
        ASSERT_TRUE(WaitFor([&] { return ChatText().contains(QStringLiteral("<Ann> %1").arg(text)); }));
    }
    QTest::keyClicks(line, QStringLiteral("   "));
    EXPECT_FALSE(window.btSend->isEnabled());
    Press(&window, Qt::Key_Return);
    EXPECT_EQ(line->text(), QStringLiteral("   "));
    line->clear();

    struct TRecall {
        Qt::Key Key;
        const char* Shown;
    };
    // The oldest entry stays at the top; Down past the newest empties the line.
    const TRecall recalls[] = { { Qt::Key_Up, "second" }, { Qt::Key_Up, "first" }, { Qt::Key_Up, "first" },
        { Qt::Key_Down, "second" }, { Qt::Key_Down, "" } };
    for (const TRecall& recall : recalls) {
        Press(&window, recall.Key);
        EXPECT_EQ(line->text(), QLatin1String(recall.Shown)) << recall.Key;
        EXPECT_EQ(line->cursorPosition(), line->text().size());
    }

    // The help fills the log well past one page.
    QTest::keyClicks(line, QStringLiteral("/?"));
    Press(&window, Qt::Key_Return);
    QScrollBar* log = window.ChatView->mMessages->verticalScrollBar();
    ASSERT_TRUE(WaitFor([&] {
        return log->maximum() > 2 * log->pageStep() && log->value() == log->maximum();
    })) << log->maximum()
        << " " << log->pageStep() << " " << log->value();
    struct TScroll {
        const char* Name;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        std::function<bool(int)> Expected;
    };
    const TScroll scrolls[] = {
        { "Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, [](int value) { return value == 0; } },
        { "PgDn", Qt::Key_PageDown, {}, [&](int value) { return value == log->pageStep(); } },
        { "Ctrl+End", Qt::Key_End, Qt::ControlModifier, [&](int value) { return value == log->maximum(); } },
        { "PgUp", Qt::Key_PageUp, {}, [&](int value) { return value == log->maximum() - log->pageStep(); } },
    };
    for (const TScroll& scroll : scrolls) {
        Press(&window, scroll.Key, scroll.Modifiers);
        EXPECT_TRUE(scroll.Expected(log->value())) << scroll.Name << ": " << log->value();
        EXPECT_TRUE(line->hasFocus()) << scroll.Name;
    }
}

TEST_F(Input, AClickOnALinkInTheLogOpensItAndGivesTheFocusBack)
{
    TFormMain& window = *Window;
    QLineEdit* line = window.ChatView->eMessage;
    Click(line);
    QTest::keyClicks(line, QStringLiteral("see https://example.org/page today"));
    Press(&window, Qt::Key_Return);
    ASSERT_TRUE(WaitFor([] { return ChatText().contains(QStringLiteral("example.org/page today")); }));
    QTextBrowser* log = window.ChatView->mMessages;
    QTest::qWait(0);
    QTextCursor at = log->document()->find(QStringLiteral("example.org"));
    ASSERT_FALSE(at.isNull());
    QTest::keyClicks(line, QStringLiteral("draft"));

    TUrlRecorder urls;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &urls, "Open");
    Click(log->viewport(), log->cursorRect(at).center());
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(urls.Opened, std::vector<QUrl> { QUrl(QStringLiteral("https://example.org/page")) });
    EXPECT_TRUE(line->hasFocus());
    EXPECT_EQ(line->text(), QStringLiteral("draft"));
    EXPECT_EQ(line->cursorPosition(), 5);
}

TEST_F(Input, TheUsersMenuWritesToBlocksBefriendsAndShowsTheClickedUser)
{
    TFormMain& window = *Window;
    TChatView& chat = *window.ChatView;
    QTableWidget* users = chat.lvUsers;
    LogOnBen();
    ASSERT_TRUE(WaitFor([&] { return RowOf(users, QStringLiteral("Ben")) >= 0; }));
    auto ben = [&] { return CellCentre(users, RowOf(users, QStringLiteral("Ben"))); };
    auto menuOnBen = [&] {
        Click(users->viewport(), ben(), Qt::RightButton);
        return OpenMenu();
    };

    Click(chat.eMessage);
    QTest::keyClicks(chat.eMessage, QStringLiteral("hello "));
    QMenu* menu = menuOnBen();
    ASSERT_EQ(menu, chat.pmUsers);
    for (QAction* item : menu->actions())
        EXPECT_TRUE(item->isEnabled()) << item->text().toStdString();
    EXPECT_EQ(chat.pmiIgnoreUser->text(), QStringLiteral("Ignore user 'Ben'"));
    EXPECT_EQ(chat.pmiBuddyUser->text(), QStringLiteral("Add 'Ben' to buddys"));
    Press(menu, Qt::Key_Down);
    Press(menu, Qt::Key_Return);
    EXPECT_EQ(chat.eMessage->text(), QStringLiteral("/msg Ben hello"));
    EXPECT_TRUE(chat.eMessage->hasFocus());
    EXPECT_EQ(chat.eMessage->cursorPosition(), chat.eMessage->text().size());

    chat.eMessage->clear();
    DoubleClick(users->viewport(), ben());
    EXPECT_EQ(chat.eMessage->text(), QStringLiteral("/msg Ben "));
    EXPECT_TRUE(chat.eMessage->hasFocus());
    chat.eMessage->clear();

    for (const bool on : { true, false }) {
        menu = menuOnBen();
        ASSERT_EQ(menu, chat.pmUsers);
        EXPECT_EQ(chat.pmiIgnoreUser->text(),
            on ? QStringLiteral("Ignore user 'Ben'") : QStringLiteral("Ignore off user 'Ben'"));
        Choose(menu, chat.pmiIgnoreUser);
        EXPECT_TRUE(WaitFor([&] { return OruClient->IsIgnored("Ben") == on; })) << on;
        EXPECT_TRUE(chat.eMessage->hasFocus());
    }
    // A guest has no buddies: the engine answers the item in the log.
    menu = menuOnBen();
    ASSERT_EQ(menu, chat.pmUsers);
    Choose(menu, chat.pmiBuddyUser);
    EXPECT_TRUE(WaitFor(
        [] { return ChatText().contains(QStringLiteral("The buddy application is only available")); }));
    EXPECT_FALSE(OruClient->IsBuddy("Ben"));

    menu = menuOnBen();
    ASSERT_EQ(menu, chat.pmUsers);
    EXPECT_TRUE(Answering<TFormUserInfo>([&] { Choose(menu, chat.pmiUserInfo); },
        [&](TFormUserInfo& dialog) {
            EXPECT_EQ(dialog.eUserName->text(), QStringLiteral("Ben"));
            EXPECT_TRUE(dialog.btOK->isHidden());
            Press(&dialog, Qt::Key_Escape);
        }));
    EXPECT_TRUE(WaitFor([] { return FormUserInfo == nullptr; }));

    // Without a selected row every item is disabled.
    const QPoint below(20, users->viewport()->height() - 5);
    Click(users->viewport(), below);
    ASSERT_TRUE(users->selectedItems().isEmpty());
    Click(users->viewport(), below, Qt::RightButton);
    menu = OpenMenu();
    ASSERT_EQ(menu, chat.pmUsers);
    for (QAction* item : menu->actions())
        EXPECT_FALSE(item->isEnabled()) << item->text().toStdString();
    Press(menu, Qt::Key_Escape);
    EXPECT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
}

TEST_F(Input, ARoundPlayedWithTheKeyboardAndTheMouse)
{
    TFormMain& window = *Window;
    TGameView& game = *window.GameView;
    PlayWithBen([&] {
        // Alone in the room the game is idle: the picture text asks for a click, which loads nothing
        // until a round has a picture.
        ASSERT_TRUE(game.lPictureInfo->isVisible());
        const QString notLoaded = game.lPictureInfo->text();
        EXPECT_TRUE(notLoaded.startsWith(QStringLiteral("image not loaded")));
        Click(game.lPictureInfo);
        EXPECT_FALSE(game.PictureDownloading());
        EXPECT_EQ(game.lPictureInfo->text(), notLoaded);
    });
    if (HasFatalFailure())
        return;
    QLineEdit* line = window.ChatView->eMessage;

    // Tab alternates between the caption memo and the message line.
    Click(game.eCaption);
    ASSERT_TRUE(game.eCaption->hasFocus());
    Press(&window, Qt::Key_Return);
    EXPECT_TRUE(game.eCaption->toPlainText().isEmpty());
    EXPECT_TRUE(game.eCaption->isEnabled());
    QTest::keyClicks(game.eCaption, QStringLiteral("A cat"));
    EXPECT_EQ(game.lCaptionResult->text(), QStringLiteral("chars: 5/300"));
    EXPECT_EQ(FrameColour(game.eCaption), Focused);
    Press(&window, Qt::Key_Tab);
    EXPECT_TRUE(line->hasFocus());
    Press(&window, Qt::Key_Tab);
    EXPECT_TRUE(game.eCaption->hasFocus());
    QTest::keyClicks(game.eCaption, QStringLiteral(" naps"));
    EXPECT_EQ(game.eCaption->toPlainText(), QStringLiteral("A cat naps"));

    Press(&window, Qt::Key_Return);
    ASSERT_TRUE(
        WaitFor([&] { return game.lCaptionResult->text() == QStringLiteral("Your caption was accepted"); }));
    EXPECT_TRUE(line->hasFocus());
    EXPECT_EQ(game.btSendCaption->text(), QStringLiteral("Retract caption"));
    Press(&window, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_TRUE(
        WaitFor([&] { return game.lCaptionResult->text() == QStringLiteral("Your caption was retracted"); }));
    EXPECT_TRUE(game.eCaption->isEnabled());
    EXPECT_TRUE(game.eCaption->hasFocus());
    Click(game.btSendCaption);
    ASSERT_TRUE(
        WaitFor([&] { return game.lCaptionResult->text() == QStringLiteral("Your caption was accepted"); }));

    // The round picture's text retries at a click when its download has ended.
    ASSERT_TRUE(WaitFor([&] { return !game.PictureDownloading(); }));
    // Once the round is on, its picture is shown in place of the text.
    EXPECT_TRUE(WaitFor([&] { return game.imPicture->isVisible() && game.lPictureInfo->isHidden(); }));

    FBen.SendCaption("Ben naps too", 2000);
    QTableWidget* grid = game.CaptionsGrid().sgCaptions;
    ASSERT_TRUE(WaitFor(
        [&] { return game.pcCaptions->currentWidget() == &game.CaptionsGrid() && grid->rowCount() == 2; }));
    ASSERT_TRUE(WaitFor([&] { return grid->isEnabled() && grid->isVisible(); }));
    const int own = grid->item(0, 0)->text() == QStringLiteral("A cat naps") ? 0 : 1;

    // The row under the mouse is tinted and shows a pointing hand; the captions title floats above the
    // first row, not over it.
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(window.childAt(InWindow(grid->viewport(), CellCentre(grid, row))), grid->viewport());
        MoveMouse(grid->viewport(), CellCentre(grid, row));
        EXPECT_EQ(game.CaptionsGrid().HoverRow(), row);
        EXPECT_EQ(game.CaptionsGrid().CellColor(row, 0), QColor(0xF7, 0xF7, 0xF8));
        EXPECT_EQ(grid->viewport()->cursor().shape(), Qt::PointingHandCursor);
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(grid->viewport(), &leave);
    EXPECT_EQ(game.CaptionsGrid().HoverRow(), -1);

    // A vote for the own caption is refused: the highlight goes and the grid takes another click. The
    // click delivers the events already queued, so the server's answer may be handled within it; the
    // row highlighted until then is taken when the answer arrives.
    std::vector<std::pair<int, int>> answers; // (accepted, row highlighted when the answer came)
    const auto shown = OruClient->OnVoteResult;
    OruClient->OnVoteResult = [&](int32_t room, int accepted, int index, int32_t value) {
        answers.emplace_back(accepted, game.CaptionsGrid().VotedRow());
        shown(room, accepted, index, value);
    };
    Click(grid->viewport(), CellCentre(grid, own));
    ASSERT_TRUE(WaitFor([&] { return !answers.empty() && grid->isEnabled(); }));
    OruClient->OnVoteResult = shown;
    EXPECT_EQ(answers, (std::vector<std::pair<int, int>> { { 0, own } }));
    EXPECT_EQ(game.CaptionsGrid().VotedRow(), -1);
    EXPECT_TRUE(line->hasFocus());
}

TEST_F(Input, KeysTypedAsTheWritingEndsCastNoVoteAndTheKeyboardVotesOnlyWhenAsked)
{
    TFormMain& window = *Window;
    TGameView& game = *window.GameView;
    TCaptionsGrid& captions = game.CaptionsGrid();
    QTableWidget* grid = captions.sgCaptions;
    QLineEdit* line = window.ChatView->eMessage;
    // The narrowest window: the captions title must still show its whole text.
    window.resize(300, window.height());
    PlayWithBen([] {});
    if (HasFatalFailure())
        return;

    // A draft in the caption memo, the caret in it, when the writing ends: both captions reach the
    // server (Ann's by the engine, as a caption sent just in time), so the vote begins at once.
    Click(game.eCaption);
    ASSERT_TRUE(game.eCaption->hasFocus());
    QTest::keyClicks(game.eCaption, QStringLiteral("a draft"));
    FBen.SendCaption("a dog dreams", 2000);
    OruClient->SendCaption("Ann sent this", 3000);
    ASSERT_TRUE(WaitFor([&] {
        return game.pcCaptions->currentWidget() == &captions && grid->rowCount() == 2 && grid->isEnabled();
    }));
    EXPECT_FALSE(grid->hasFocus());
    // She goes on typing and presses Enter: no vote, nothing in the message line, nothing said.
    for (const char key : { 'a', 'b', 'c', '1' })
        QTest::keyClick(window.windowHandle(), key);
    Press(&window, Qt::Key_Return);
    EXPECT_EQ(captions.VotedRow(), -1);
    EXPECT_TRUE(grid->isEnabled());
    EXPECT_FALSE(grid->hasFocus());
    EXPECT_TRUE(line->text().isEmpty());
    EXPECT_FALSE(ChatText().contains(QStringLiteral("<Ann>")));
    // A click meant for the memo lands beside the captions; the keys typed next still vote for nothing.
    Click(grid->viewport(), QPoint(grid->viewport()->width() / 2, grid->viewport()->height() - 5));
    EXPECT_FALSE(grid->hasFocus());
    for (const char key : { '2', ' ' })
        QTest::keyClick(window.windowHandle(), key);
    EXPECT_EQ(captions.VotedRow(), -1);
    EXPECT_TRUE(grid->isEnabled());

    // The captions title sits on the captions page, clear of the picture, its text whole.
    EXPECT_TRUE(captions.isAncestorOf(window.pCaptionsTitle));
    EXPECT_TRUE(window.pCaptionsTitle->isVisible());
    const QRect title(window.pCaptionsTitle->mapTo(&window, QPoint()), window.pCaptionsTitle->size());
    const QRect picture(game.pPicture->mapTo(&window, QPoint()), game.pPicture->size());
    EXPECT_FALSE(title.intersects(picture));
    EXPECT_LE(window.lCaptionsTitle->fontMetrics().horizontalAdvance(window.lCaptionsTitle->text()),
        window.lCaptionsTitle->contentsRect().width());
    EXPECT_EQ(window.childAt(InWindow(grid->viewport(), CellCentre(grid, 0))), grid->viewport());

    const int own = grid->item(0, 0)->text() == QStringLiteral("Ann sent this") ? 0 : 1;
    const int bens = 1 - own;
    std::vector<std::pair<int, int>> answers; // (accepted, row highlighted when the answer came)
    const auto shown = OruClient->OnVoteResult;
    OruClient->OnVoteResult = [&](int32_t room, int accepted, int index, int32_t value) {
        answers.emplace_back(accepted, captions.VotedRow());
        shown(room, accepted, index, value);
    };
    // Tab brings the keyboard to the captions; the arrows move the highlight and vote for nothing.
    Press(&window, Qt::Key_Tab);
    ASSERT_TRUE(grid->hasFocus());
    EXPECT_EQ(captions.KeyboardRow(), 0);
    for (const auto& [key, row] : { std::pair { Qt::Key_Down, 1 }, { Qt::Key_Up, 0 }, { Qt::Key_A, 0 } }) {
        Press(&window, key);
        EXPECT_EQ(captions.KeyboardRow(), row) << key;
    }
    EXPECT_EQ(captions.VotedRow(), -1);
    EXPECT_TRUE(grid->isEnabled());

    // The number of the own caption's row votes for it, and the server refuses it.
    Press(&window, own == 0 ? Qt::Key_1 : Qt::Key_2);
    ASSERT_TRUE(WaitFor([&] { return answers.size() == 1 && grid->isEnabled(); }));
    EXPECT_EQ(answers[0], std::pair(0, own));
    EXPECT_EQ(captions.VotedRow(), -1);
    EXPECT_TRUE(line->hasFocus());

    // Space, then Enter, on Ben's highlighted caption.
    for (const Qt::Key vote : { Qt::Key_Space, Qt::Key_Return }) {
        SCOPED_TRACE(vote);
        Press(&window, Qt::Key_Tab);
        ASSERT_TRUE(grid->hasFocus());
        Press(&window, bens == 0 ? Qt::Key_Up : Qt::Key_Down);
        EXPECT_EQ(captions.KeyboardRow(), bens);
        const size_t before = answers.size();
        Press(&window, vote);
        ASSERT_TRUE(WaitFor([&] { return answers.size() == before + 1 && grid->isEnabled(); }));
        EXPECT_EQ(answers.back(), std::pair(1, bens));
        EXPECT_EQ(captions.VotedRow(), bens);
        EXPECT_TRUE(captions.VoteConfirmed());
    }
    OruClient->OnVoteResult = shown;
}

TEST_F(Input, APressOnTheTitleMovesTheWindowOnlyOnceThePointerMovesSoADoubleClickMaximises)
{
    TFormMain& window = *Window;
    QWindow* surface = window.windowHandle();
    const QPoint at = InWindow(window.lLocationInfo, {});
    const int moves = window.SystemMoves();
    QTest::mousePress(surface, Qt::LeftButton, {}, at);
    EXPECT_EQ(window.SystemMoves(), moves);
    QTest::mouseMove(surface, at + QPoint(2, 1));
    EXPECT_EQ(window.SystemMoves(), moves);
    QTest::mouseMove(surface, at + QPoint(6, 2));
    EXPECT_EQ(window.SystemMoves(), moves + 1);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, at + QPoint(6, 2));
    // A move after the release is no drag.
    QTest::mouseMove(surface, at + QPoint(20, 2));
    EXPECT_EQ(window.SystemMoves(), moves + 1);

    DoubleClick(window.lLocationInfo);
    EXPECT_TRUE(window.Maximized());
    EXPECT_EQ(window.SystemMoves(), moves + 1);
    DoubleClick(window.lLocationInfo);
    EXPECT_FALSE(window.Maximized());
}

TEST_F(Input, TheSettingsDialogTakesColoursFontsAndPlaylistChangesByMouseAndKeyboard)
{
    TFormMain& window = *Window;
    const QColor chosen(0x10, 0x40, 0x82);
    auto work = [&](TFormSettings& dialog) {
        EXPECT_TRUE(Answering<QColorDialog>([&] { Click(dialog.tFontColorServer); },
            [&](QColorDialog& colours) {
                colours.setCurrentColor(chosen);
                Press(&colours, Qt::Key_Return);
            }));
        EXPECT_EQ(dialog.tFontColorServer->Color, FromQColor(chosen));
        EXPECT_EQ(dialog.tFontColorServer->palette().color(QPalette::WindowText), QColor(Qt::white));

        QString family;
        EXPECT_TRUE(Answering<QFontDialog>([&] { Click(dialog.btFontChat); },
            [&](QFontDialog& fonts) {
                // Another family than the one the dialog opened with.
                const QStringList families = QFontDatabase::families();
                for (const QString& candidate : families)
                    if (candidate != fonts.currentFont().family())
                        family = candidate;
                fonts.setCurrentFont(QFont(family, 11));
                family = fonts.currentFont().family();
                Press(&fonts, Qt::Key_Return);
            }));
        EXPECT_FALSE(family.isEmpty());
        EXPECT_EQ(dialog.eFontChat->text(), family);

        Click(dialog.pcMain->tabBar(),
            dialog.pcMain->tabBar()->tabRect(dialog.pcMain->indexOf(dialog.tsSounds)).center());
        ASSERT_EQ(dialog.pcMain->currentWidget(), dialog.tsSounds);
        QListWidget* playlist = dialog.plUserTracks;
        ASSERT_GE(playlist->count(), 2);
        auto track = [&](int row) { return playlist->item(row)->data(Qt::UserRole).toByteArray(); };
        const QByteArray first = track(0);
        Click(playlist->viewport(), playlist->visualItemRect(playlist->item(0)).center());
        Click(dialog.btMoveTrackDown);
        EXPECT_EQ(track(1), first);
        EXPECT_EQ(playlist->currentRow(), 1);
        Click(dialog.btMoveTrackUp);
        EXPECT_EQ(track(0), first);
        const int count = playlist->count();
        Click(dialog.btRemoveFromPlaylist);
        EXPECT_EQ(playlist->count(), count - 1);
        EXPECT_NE(track(0), first);

        Click(dialog.btMuteAll);
        EXPECT_FALSE(dialog.slMusic->isEnabled());
        EXPECT_FALSE(dialog.btMuteMusic->isEnabled());
        Click(dialog.btMuteAll);
        EXPECT_TRUE(dialog.slMusic->isEnabled());
    };
    EXPECT_TRUE(Answering<TFormSettings>([&] { Click(window.btSettings); },
        [&](TFormSettings& dialog) {
            work(dialog);
            Press(&dialog, Qt::Key_Return);
            // A failed step above must not leave the dialog open.
            if (dialog.isVisible())
                dialog.reject();
        }));
    EXPECT_EQ(FormSettings, nullptr);
    EXPECT_EQ(UserProfile->ServerColor, FromQColor(chosen));
}

} // namespace
} // namespace oru::test
