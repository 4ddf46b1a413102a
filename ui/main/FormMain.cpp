/*
 * Builds the skinned main window around the lobby, game and chat views and ties it to the engine.
 * Engine events bound in AttachEngine mostly go straight to a view, while queued user records, the
 * photo download, pending settings, music and closing wait for a 40 ms heartbeat. FBusy and the
 * stopped timer keep that heartbeat from re-entering itself when a dialog or processEvents runs
 * the event loop. Leaving goes through closeEvent, which saves the layout, detaches and
 * disconnects the engine, and uses FBackToLogon to choose between restarting the logon wizard and
 * closing the logon window.
 */
#include "ui/main/FormMain.h"

#include "base/ApplicationFolder.h"
#include "base/Clock.h"
#include "engine/OruClient.h"
#include "engine/OruClientRoom.h"
#include "media/Sounds.h"
#include "profile/UserProfile.h"
#include "protocol/Codes.h"
#include "ui/base/Look.h"
#include "ui/base/Text.h"
#include "ui/dialogs/FormAbout.h"
#include "ui/dialogs/FormHistory.h"
#include "ui/dialogs/FormSettings.h"
#include "ui/dialogs/FormUserInfo.h"
#include "ui/logon/FormLogon.h"
#include "ui/logon/OneInstance.h"
#include "ui/logon/Startup.h"
#include "ui/main/Attention.h"
#include "ui/main/DesktopNotifier.h"
#include "ui/main/DigitDisplay.h"
#include "ui/main/FocusFrame.h"
#include "ui/main/FramelessWindow.h"
#include "ui/main/ReconnectBanner.h"
#include "ui/main/SkinButton.h"
#include "ui/views/CaptionsGrid.h"
#include "ui/views/ChatView.h"
#include "ui/views/GameView.h"
#include "ui/views/LobbyView.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTextBrowser>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace oru {

namespace {

constexpr int DesignWidth = 890;
constexpr int DesignHeight = 634;
constexpr int TopHeight = 115;
constexpr int FrameLeft = 23;
constexpr int FrameTop = 22;
constexpr int FrameBottom = 23;
constexpr int DesignTabsHeight = 402;
constexpr int MinSizeStored = 32;
constexpr int MinChatHeight = 64;
constexpr int MinUpperHeight = 180;
// Just a floor: the title alone needs at least 183 + 60 + 456 = 699 pixels, so in
// UpdateMinimumSize the title's width is what exceeds this value.
constexpr int MinWindowWidth = 480;
// The title area's left and right pictures, which must not overlap.
constexpr int TopLeftWidth = 186;
constexpr int TopRightWidth = 466;
// The title texts start here and end this far from the right edge, before the clock.
constexpr int InfoLeft = 183;
constexpr int InfoRightGap = 456;
constexpr int MinInfoWidth = 60;
// The name given here becomes the widget's object name, and the picture starts with the built-in
// image of the name in builtIn.
TPicture* MakePicture(QWidget* parent, const char* name, const QString& builtIn, bool stretch)
{
    auto* picture = new TPicture(parent, stretch);
    picture->setObjectName(QLatin1String(name));
    picture->SetPicture(BuiltInPicture(builtIn));
    return picture;
}

// The label class is a parameter so that lLocationInfo can be a TTitleText, which shortens its
// text, and still get the same setup as the plain labels.
template <class TLabel = QLabel> TLabel* MakeLabel(QWidget* parent, const char* name, const QFont& font)
{
    auto* label = new TLabel(parent);
    label->setObjectName(QLatin1String(name));
    // Room and user names come from the server: plain text, never markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// The room's title: a room name longer than the title area has room for ends in "..." and shows whole
// as a tip, instead of being cut off in the middle of a letter.
class TTitleText : public QLabel {
public:
    using QLabel::QLabel;

protected:
    // text() keeps the whole room name and only the painted copy is shortened, so a wider window
    // shows more of the name at its next repaint without the text being set again.
    void paintEvent(QPaintEvent*) override
    {
        const QRect area = contentsRect();
        const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
        const QString tip = shown == text() ? QString() : text();
        // setToolTip sends a change event even for an equal text, so it is called only when the
        // tip differs and not on each repaint.
        if (toolTip() != tip)
            setToolTip(tip);
        QPainter painter(this);
        style()->drawItemText(
            &painter, area, static_cast<int>(alignment()), palette(), isEnabled(), shown, foregroundRole());
    }
};

} // namespace

// ---- Construction ------------------------------------------------------------------------------

TFormMain::TFormMain(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("FormMain"));
    // UpdateTitle names the user once the engine's session says who it is.
    setWindowTitle(ApplicationTitle());
    // Closing must not delete the window by itself: closeEvent still works with it and then
    // schedules the deletion with deleteLater.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // The order is fixed: CreateControls hands the actions to the buttons, CreateViews puts the
    // views into the panels made there, and the event handlers bound by AttachEngine use both the
    // views and the banner.
    CreateActions();
    CreateControls();
    CreateViews();
    ReconnectBanner = new TReconnectBanner(*this);
    AttachEngine();
    lConnected->clear();

    // The creation handler.
    FBackToLogon = false;
    // Held until the end of construction. While it is set, showEvent does not start the heartbeat
    // and a tick returns at once, so neither can work on a half-built window.
    FBusy = true;
    // Qt widgets paint into a back buffer already: the skinned surfaces do not flicker at the heartbeat's
    // rate without further measures.
    LoadSkin();
    // The window's own wheel scrolls the chat log (wheelEvent); the rooms list repaints on its wheel.
    LobbyView->lvRooms->viewport()->installEventFilter(this);
    ChatView->lvUsers->setRowCount(0);
    ChatView->mMessages->clear();
    ChatView->eMessage->clear();
    ShowLocation(nullptr);
    UpdateTitle();
    UpdateUserInfo();
    // The server may have placed the user in a room before this window existed.
    ShowLocation(OruClient->CurrentRoom());
    OruClient->RequestUsers(OruClient->CurrentRoomId());
    Clock().SleepMs(100);
    LobbyView->aRequestRoomsList->trigger();
    FIfaceTimer.setInterval(40);
    connect(&FIfaceTimer, &QTimer::timeout, this, &TFormMain::tmIfaceTimer);
    ApplyAlwaysOnTop();
    // The connection is kept so that closeEvent can end it before deleteLater gets round to
    // destroying the window.
    FDeactivation
        = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
              if (s != Qt::ApplicationActive)
                  ApplyAlwaysOnTop();
          });
    StartSound();
    // Needs the lists and splitters of the views, so it comes after CreateViews. It also switches
    // size tracking on, which keeps the sizes the window passes through during construction out of
    // FFormSize.
    RestoreStoredProperties();
    FBusy = false;
    FIfaceTimer.start();
}

// The order matters: the heartbeat stops first, event filters go before the controls they watch,
// the views go before the engine is given up, and the sounds are stopped last, when the exit sound
// has run out.
TFormMain::~TFormMain()
{
    FBusy = true;
    FIfaceTimer.stop();
    // The views call back into this window (focus frames, the message line) while they go; they go first,
    // while the window is still whole.
    for (QWidget* control : FFocusFramed)
        control->removeEventFilter(this);
    FFocusFramed.clear();
    if (LobbyView)
        LobbyView->lvRooms->viewport()->removeEventFilter(this);
    delete ChatView;
    delete GameView;
    delete LobbyView;
    // Cleared because the wait for the exit sound below still handles events, and eventFilter
    // tests LobbyView before using it.
    ChatView = nullptr;
    GameView = nullptr;
    LobbyView = nullptr;
    // A window destroyed without closing first must not stay the engine's receiver.
    DetachEngine();
    // A download that OpenPhotoDownload has not collected yet still belongs to the window and has
    // to be handed back, which takes a living engine.
    if (FPhotoDownload && OruClient)
        OruClient->ReleaseHttp(FPhotoDownload);
    if (FExitSound) {
        // Waits for the sound that closeEvent started when the program is being left, since
        // StopAll below would cut it off. Events are handled meanwhile, so other windows do not
        // freeze.
        while (FExitSound->IsPlaying()) {
            Clock().SleepMs(10);
            QCoreApplication::processEvents();
        }
    }
    // A destructor must not let an exception out, as that would end the program, so failures of
    // the sound system are dropped here.
    try {
        Sounds().StopPlaylist();
        Sounds().StopAll();
    } catch (const std::exception&) {
    }
}

void TFormMain::CreateActions()
{
    // Fills the member through the reference, so each action pointer is set as soon as its make
    // call returns and can be used by the connect calls below.
    auto make = [this](QAction*& action, const QString& caption, const QKeySequence& shortcut,
                    const QString& hint) {
        action = new QAction(caption, this);
        action->setShortcut(shortcut);
        action->setShortcutContext(Qt::WindowShortcut);
        if (!hint.isEmpty())
            action->setToolTip(hint);
        // A shortcut works only for an action attached to a widget. Tab has no button to carry it,
        // so the window itself takes every action.
        addAction(action);
        alMain.append(action);
    };
    make(aExit, QStringLiteral("E&xit"), QKeySequence(Qt::ALT | Qt::Key_X), QStringLiteral("Leave ORU"));
    make(aBack, QStringLiteral("Back"), QKeySequence(Qt::ALT | Qt::Key_Left), QStringLiteral("Return back"));
    make(aNext, QStringLiteral("Next"), QKeySequence(Qt::ALT | Qt::Key_Right), QStringLiteral("Forward"));
    make(aRefresh, QStringLiteral("Refresh"), QKeySequence(Qt::Key_F5),
        QStringLiteral("Refresh current scope"));
    make(aSettings, QStringLiteral("Settings"), QKeySequence(), QStringLiteral("Customization settings"));
    make(aMyInfo, QStringLiteral("My info"), QKeySequence(), QStringLiteral("View/Change user profile"));
    make(aAbout, QStringLiteral("About"), QKeySequence(Qt::Key_F1), QStringLiteral("Show ORU about info"));
    // Tab goes to aTabExecute, which picks the next control by its own rules instead of following
    // Qt's focus chain.
    make(aTab, QStringLiteral("Tabulate"), QKeySequence(Qt::Key_Tab), QString());
    connect(aExit, &QAction::triggered, this, &TFormMain::aExitExecute);
    connect(aBack, &QAction::triggered, this, &TFormMain::aBackExecute);
    connect(aTab, &QAction::triggered, this, &TFormMain::aTabExecute);
    connect(aRefresh, &QAction::triggered, this, &TFormMain::aRefreshExecute);
    connect(aNext, &QAction::triggered, this, &TFormMain::aNextExecute);
    connect(aSettings, &QAction::triggered, this, &TFormMain::aSettingsExecute);
    connect(aMyInfo, &QAction::triggered, this, &TFormMain::aMyInfoExecute);
    connect(aAbout, &QAction::triggered, this, &TFormMain::aAboutExecute);
    make(aHistory, QStringLiteral("History"), QKeySequence(Qt::CTRL | Qt::Key_H),
        QStringLiteral("The rounds you played (Ctrl+H)"));
    connect(aHistory, &QAction::triggered, this, &TFormMain::aHistoryExecute);
}

// Creates the widgets but leaves whatever depends on the window's size to LayoutTitle. The
// contents of pTopLeft and pTopRight get their final places here, because those two panels keep
// their size and move as a whole.
void TFormMain::CreateControls()
{
    setWindowIcon(QIcon(QPixmap::fromImage(BuiltInPicture(QStringLiteral("icon_32")))));
    setFont(DesignFont());
    SetBackground(this, DesignContentColor);

    // Title area.
    pTop = new QWidget(this);
    pTop->setObjectName(QStringLiteral("pTop"));
    pTopLeft = new QWidget(pTop);
    pTopMiddle = new QWidget(pTop);
    pTopRight = new QWidget(pTop);
    imTopLeft = MakePicture(pTopLeft, "imTopLeft", QStringLiteral("panel_top_left"), false);
    imTopMiddle = MakePicture(pTopMiddle, "imTopMiddle", QStringLiteral("panel_top_middle"), true);
    imTopRight = MakePicture(pTopRight, "imTopRight", QStringLiteral("panel_top_right"), false);
    imButtons = MakePicture(pTop, "imButtons", QStringLiteral("panel_buttons"), true);

    pInfo = new QWidget(pTop);
    lLocationInfo = MakeLabel<TTitleText>(pInfo, "lLocationInfo", ArialFont(15, true));
    lUserInfo = MakeLabel(pInfo, "lUserInfo", ArialFont(13, true));
    pRankInfo = new QWidget(pTop);
    lRankInfo = MakeLabel(pRankInfo, "lRankInfo", ArialFont(13, true));
    lTitle = MakeLabel(pTop, "lTitle", font());
    JvLabel1 = MakeLabel(pTop, "JvLabel1", font());
    JvLabel2 = MakeLabel(pTop, "JvLabel2", font());
    for (QLabel* label : { lTitle, JvLabel1, JvLabel2 }) {
        label->setText(QStringLiteral("ORU Chat"));
        label->hide();
    }
    lConnected = MakeLabel(pTopLeft, "lConnected", DesignFont());
    lConnected->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    lConnected->setAlignment(Qt::AlignCenter);
    lConnected->setGeometry(8, 68, 73, 28);
    imUserPicture = new TPicture(pTopLeft, true);
    imUserPicture->setObjectName(QStringLiteral("imUserPicture"));
    imUserPicture->SetProportional(true);
    imUserPicture->setGeometry(128, 46, 51, 50);
    imUserPicture->hide();

    pTimeLeft = new QWidget(pTopRight);
    pTimeLeft->setGeometry(16, 30, 50, 36);
    imTimer = MakePicture(pTimeLeft, "imTimer", QStringLiteral("timer"), false);
    imTimer->setGeometry(0, 0, 50, 36);
    dgTimeLeft = new TDigitDisplay(pTimeLeft, 2);
    dgTimeLeft->setAccessibleName(QStringLiteral("Time left"));
    dgTimeLeft->setGeometry(23, 9, 24, 18);
    pTimeLeft->hide();

    // One name yields both the object name and the glyph name: "MyInfo" gives the object btMyInfo
    // and the glyphs "myinfo".
    auto skinButton = [](QWidget* parent, const char* name, QSize size, bool withDisabled) {
        auto* button = new TSkinButton(parent, size);
        button->setObjectName(QStringLiteral("bt%1").arg(QLatin1String(name)));
        button->SetBuiltInGlyphs(QLatin1String(name).toString().toLower(), withDisabled);
        return button;
    };
    btSettings = skinButton(pTop, "Settings", QSize(115, 16), false);
    btMyInfo = skinButton(pTop, "MyInfo", QSize(115, 16), false);
    btAbout = skinButton(pTop, "About", QSize(115, 16), false);
    btQuit = skinButton(pTop, "Quit", QSize(115, 16), false);
    btBack = skinButton(pTopRight, "Back", QSize(134, 24), false);
    btRefresh = skinButton(pTopRight, "Refresh", QSize(96, 24), false);
    btNext = skinButton(pTopRight, "Next", QSize(128, 24), false);
    btMinimize = skinButton(pTop, "Minimize", QSize(18, 15), false);
    btMaximize = skinButton(pTop, "Maximize", QSize(18, 15), false);
    btClose = skinButton(pTop, "Close", QSize(18, 15), false);
    // The three buttons stand side by side with gaps of 6: they start at 80, 220 and 322, and the
    // last ends at 322 + 128 = 450, within the panel's 466 pixels.
    btBack->move(80, 77);
    btRefresh->move(80 + 134 + 6, 77);
    btNext->move(80 + 134 + 6 + 96 + 6, 77);
    btSettings->SetAction(aSettings);
    btMyInfo->SetAction(aMyInfo);
    connect(btMyInfo, &QAbstractButton::clicked, this, [this] { FocusMessageEdit(false); });
    btAbout->SetAction(aAbout);
    btQuit->SetAction(aExit);
    btHistory = MakeHistoryButton(pTop, aHistory);
    btBack->SetAction(aBack);
    btRefresh->SetAction(aRefresh);
    btNext->SetAction(aNext);
    btMinimize->setAccessibleName(QStringLiteral("Minimize"));
    btMaximize->setAccessibleName(QStringLiteral("Maximize"));
    btClose->setAccessibleName(QStringLiteral("Close"));
    connect(btClose, &QAbstractButton::clicked, this, &QWidget::close);
    connect(btMinimize, &QAbstractButton::clicked, this, &TFormMain::btMinimizeClick);
    connect(btMaximize, &QAbstractButton::clicked, this, &TFormMain::btMaximizeClick);

    // Frame and work area.
    pBottom = new QWidget(this);
    pBottom->setObjectName(QStringLiteral("pBottom"));
    imBevelLT = MakePicture(pBottom, "imBevelLT", QStringLiteral("bevel_lt"), false);
    imBevelTop = MakePicture(pBottom, "imBevelTop", QStringLiteral("bevel_top"), true);
    imBevelRT = MakePicture(pBottom, "imBevelRT", QStringLiteral("bevel_rt"), false);
    imBevelLeft = MakePicture(pBottom, "imBevelLeft", QStringLiteral("bevel_left"), true);
    imBevelRight = MakePicture(pBottom, "imBevelRight", QStringLiteral("bevel_right"), true);
    imBevelLB = MakePicture(pBottom, "imBevelLB", QStringLiteral("bevel_lb"), false);
    imBevelBottom = MakePicture(pBottom, "imBevelBottom", QStringLiteral("bevel_bottom"), true);
    imBevelRB = MakePicture(pBottom, "imBevelRB", QStringLiteral("bevel_rb"), false);

    pBottomWorkArea = new QWidget(pBottom);
    pBottomWorkArea->setObjectName(QStringLiteral("pBottomWorkArea"));
    SetBackground(pBottomWorkArea, DesignPanelColor);
    auto* work = new QVBoxLayout(pBottomWorkArea);
    work->setContentsMargins(0, 0, 0, 0);
    splMain = new QSplitter(Qt::Vertical, pBottomWorkArea);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->setHandleWidth(10);
    // Without this, dragging the handle could fold a pane away completely; with it, the panes stop
    // at their minimum heights.
    splMain->setChildrenCollapsible(false);
    pcDesignTabs = new QStackedWidget(splMain);
    pcDesignTabs->setObjectName(QStringLiteral("pcDesignTabs"));
    pcDesignTabs->setMinimumHeight(180);
    tsLobby = new QWidget(pcDesignTabs);
    tsLobby->setObjectName(QStringLiteral("tsLobby"));
    tsRoom = new QWidget(pcDesignTabs);
    tsRoom->setObjectName(QStringLiteral("tsRoom"));
    pcDesignTabs->addWidget(tsLobby);
    pcDesignTabs->addWidget(tsRoom);
    pChat = new QWidget(splMain);
    pChat->setObjectName(QStringLiteral("pChat"));
    pChat->setMinimumSize(64, 64);
    splMain->addWidget(pcDesignTabs);
    splMain->addWidget(pChat);
    // Only the chat pane has a stretch factor, so height gained by enlarging the window goes to
    // the log while the upper area keeps its size.
    splMain->setStretchFactor(1, 1);
    // The first pane gets its designed 402 pixels and the chat what is left of the window: 634 -
    // 115 - 22 - 23 - 402 = 72.
    splMain->setSizes(
        { DesignTabsHeight, DesignHeight - TopHeight - FrameTop - FrameBottom - DesignTabsHeight });
    work->addWidget(splMain);
    connect(splMain, &QSplitter::splitterMoved, this, &TFormMain::PlaceAutoHeight);
    SetBackground(pcDesignTabs, DesignPanelColor);
    SetBackground(pChat, DesignPanelColor);
    SetBackground(splMain, DesignPanelColor);

    // The send button is the window's because the skin gives its glyphs; the chat view places it.
    btSend = skinButton(pChat, "Send", QSize(70, 28), true);
    btSend->setAccessibleName(QStringLiteral("Send"));

    // A child of the work area and not of splMain, because a splitter turns its child widgets into
    // panes. It therefore floats above the layout and PlaceAutoHeight has to move it whenever the
    // handle moves.
    btAutoheight = new QToolButton(pBottomWorkArea);
    btAutoheight->setObjectName(QStringLiteral("btAutoheight"));
    btAutoheight->setCheckable(true);
    btAutoheight->setAutoRaise(true);
    btAutoheight->setIcon(QIcon(QPixmap::fromImage(BuiltInPicture(QStringLiteral("paperclip")))));
    btAutoheight->setFixedSize(18, 18);
    btAutoheight->setAccessibleName(QStringLiteral("Keep the height of the game area"));
    connect(pcDesignTabs, &QStackedWidget::currentChanged, this, &TFormMain::PlaceAutoHeight);
    // The splitterMoved signal covers dragging only. When the window is resized or the sizes are
    // set by code, the resize of the upper pane is what tells that the handle has moved.
    pcDesignTabs->installEventFilter(this);

    // The captions page takes the title on top of its table (CreateViews).
    pCaptionsTitle = new QWidget(pBottomWorkArea);
    pCaptionsTitle->setObjectName(QStringLiteral("pCaptionsTitle"));
    pCaptionsTitle->resize(361, TCaptionsGrid::CaptionsTitleHeight);
    imPanelCaptionsTitle_Left
        = MakePicture(pCaptionsTitle, "imPanelCaptionsTitle_Left", QStringLiteral("panel_title_left"), false);
    imPanelCaptionsTitle_Middle = MakePicture(
        pCaptionsTitle, "imPanelCaptionsTitle_Middle", QStringLiteral("panel_title_middle"), true);
    imPanelCaptionsTitle_Right = MakePicture(
        pCaptionsTitle, "imPanelCaptionsTitle_Right", QStringLiteral("panel_title_right"), false);
    lCaptionsTitle = MakeLabel(pCaptionsTitle, "lCaptionsTitle", ArialFont(13, true));
    lCaptionsTitle->setAlignment(Qt::AlignCenter);
    pCaptionsTitle->hide();

    ApplyTitleTextColours(false);

    // Drag surfaces of the title area, and the frame's edges for resizing.
    FFrameless = new TFramelessWindow(
        *this, [this] { return FMaximized; }, [this] { btMaximize->click(); });
    FFrameless->SetTitleParts(
        { pTop, pTopMiddle, imTopMiddle, imTopLeft, imTopRight, imUserPicture, lConnected, pInfo,
            lLocationInfo, lUserInfo, lTitle, pRankInfo, lRankInfo, JvLabel1, pCaptionsTitle, JvLabel2 },
        { imUserPicture, lConnected });
    FFrameless->AddFrameParts({ imBevelLT, imBevelTop, imBevelRT, imBevelLeft, imBevelRight, imBevelLB,
        imBevelBottom, imBevelRB, imButtons });
    // The captions title lays its pictures out again when it changes size.
    pCaptionsTitle->installEventFilter(this);

    // The designed size and a centred place are starting values; RestoreStoredProperties replaces
    // them with what was stored.
    resize(DesignWidth, DesignHeight);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

// Runs after CreateControls, since the views are built into tsLobby, tsRoom and pChat and take
// over the send button and the captions title made there.
void TFormMain::CreateViews()
{
    // Pictures are appended in rank order so that a rank is also its index in ilRanks, which
    // RankPicture and the user info dialog depend on.
    for (int rank = 0; rank < static_cast<int>(RankLadder.size()); ++rank)
        ilRanks.append(QPixmap::fromImage(BuiltInPicture(QStringLiteral("rank_%1").arg(rank))));
    auto fill = [](QWidget* page, QWidget* view) {
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
    };
    LobbyView = new TLobbyView(*OruClient, *this, tsLobby);
    fill(tsLobby, LobbyView);
    GameView = new TGameView(*OruClient, *UserProfile, Sounds(), *this, tsRoom);
    fill(tsRoom, GameView);
    ChatView = new TChatView(*OruClient, *UserProfile, *this, pChat);
    fill(pChat, ChatView);
    ChatView->UseSendButton(btSend);
    Attention = new TAttention(*this, *OruClient, *UserProfile, Sounds(), SessionNotifier(), this);
    GameView->CaptionsGrid().SetTitlePanel(pCaptionsTitle);
    // Only now does pChat have a layout; UpdateMinimumSize reads that layout without a null check
    // and must not run earlier.
    UpdateMinimumSize();
    SetFocusFramedControls({ ChatView->eMessage, LobbyView->lvRooms, GameView->eCaption });
    // Leaving the message line or the rooms list draws their unfocused frame at once; entering one of the
    // three repaints the others.
    for (QWidget* control : FFocusFramed)
        control->installEventFilter(this);
}

// Each handler captures this window, so the bindings must be given up before the window goes.
// FEngineEvents holds them together, and DetachEngine drops them in one step.
void TFormMain::AttachEngine()
{
    TOruClient& client = *OruClient;
    FEngineEvents.Bind(client.OnConnected, [this] { OruClientConnected(); });
    FEngineEvents.Bind(client.OnDisconnected, [this] { OruClientDisconnected(); });
    FEngineEvents.Bind(client.OnRoomsList, [this] { LobbyView->FillRoomsList(); });
    FEngineEvents.Bind(client.OnRoomJoined, [this](int32_t room, double) { OruClientRoomJoined(room); });
    FEngineEvents.Bind(client.OnRoomLeft, [this](int32_t, double) { OruClientRoomLeft(); });
    FEngineEvents.Bind(client.OnUsersList, [this](int32_t room, double) { ChatView->UsersList(room); });
    FEngineEvents.Bind(client.OnMessage,
        [this](uint8_t kind, TOruMessage* message, const std::string& text, const std::string& sender,
            int32_t room) {
            ChatView->PrintMessage(kind, message, text, sender, room);
            Attention->Message(kind, text, sender, room);
        });
    FEngineEvents.Bind(client.OnUserChanged, [this](int32_t, double) { ChatView->FillUsersList(); });
    // The game view takes in the new state first; the banner and the attention signals are told
    // afterwards that it is shown.
    FEngineEvents.Bind(client.OnRoomState, [this](int32_t room, double) {
        GameView->RoomState(room);
        ReconnectBanner->RoomStateShown();
        Attention->RoomState(room);
    });
    FEngineEvents.Bind(client.OnReconnecting, [this](int, int64_t) { ReconnectBanner->Reconnecting(); });
    FEngineEvents.Bind(client.OnReconnected, [this] { ReconnectBanner->Reconnected(); });
    FEngineEvents.Bind(
        client.OnCaptionAccepted, [this](int32_t, int32_t, int32_t) { GameView->CaptionAccepted(); });
    FEngineEvents.Bind(client.OnCaptionRetracted, [this](int32_t, int32_t) { GameView->CaptionRetracted(); });
    FEngineEvents.Bind(client.OnVoteResult,
        [this](int32_t, int accepted, int, int32_t) { GameView->VoteResult(accepted != 0); });
    FEngineEvents.Bind(client.OnVotingCaptions, [this](int32_t, double) { GameView->VotingCaptions(); });
    FEngineEvents.Bind(client.OnResultCaptions, [this](int32_t, double) { GameView->ResultCaptions(); });
    FEngineEvents.Bind(client.OnRoundWinner, [this](int32_t, double) { GameView->RoundWinner(); });
    FEngineEvents.Bind(
        client.OnUserInfo, [this](const TFullUserRecord& record) { OruClientUserInfo(record); });
    // Keeps the windows alive while the engine works. The price is that clicks, timers and other
    // slots can run in the middle of an engine call, so handlers must expect the state to change
    // around such calls.
    FEngineEvents.Bind(client.OnWork, [](int, int64_t) { QCoreApplication::processEvents(); });
    FEngineEvents.Bind(client.OnWorkBegin, [](int, int64_t) {});
    FEngineEvents.Bind(client.OnWorkEnd, [](int) {});
    // Goes through the action, so an exit asked for by the engine takes the same path as the Quit
    // button and Alt+X.
    FEngineEvents.Bind(client.OnExit, [this] { aExit->trigger(); });
    FEngineEvents.Bind(client.OnChatCleared, [this] { ChatView->ReprintMessages(); });
}

// ---- Layout ------------------------------------------------------------------------------------

void TFormMain::LayoutTitle()
{
    // Title and frame are placed by hand from the current size, not by Qt layouts, so a widget
    // added to either area needs its place here. The work area inside the frame has a layout of
    // its own.
    const int w = width();
    const int h = height();
    pTop->setGeometry(0, 0, w, TopHeight);
    pTopLeft->setGeometry(0, 0, TopLeftWidth, 100);
    pTopRight->setGeometry(w - TopRightWidth, 0, TopRightWidth, 100);
    // Fills the gap between the fixed side pictures: 890 - 186 - 466 = 238 pixels at the designed
    // width. The max keeps the width from going negative in a narrower window.
    pTopMiddle->setGeometry(TopLeftWidth, 0, std::max(0, w - TopLeftWidth - TopRightWidth), 100);
    imTopLeft->setGeometry(0, 0, TopLeftWidth, 100);
    imTopRight->setGeometry(0, 0, TopRightWidth, 100);
    imTopMiddle->setGeometry(pTopMiddle->rect());
    imButtons->setGeometry(0, 100, w, 15);
    pTopLeft->raise();
    pTopRight->raise();
    // At the designed width this is 890 - 183 - 456 = 251 pixels.
    const int infoWidth = std::max(MinInfoWidth, w - InfoLeft - InfoRightGap);
    pInfo->setGeometry(InfoLeft, 12, infoWidth, 42);
    lLocationInfo->setGeometry(0, 0, infoWidth, 20);
    lUserInfo->setGeometry(0, 22, infoWidth, 18);
    pRankInfo->setGeometry(InfoLeft, 56, infoWidth, 18);
    lRankInfo->setGeometry(0, 0, infoWidth, 18);
    // The texts reach into both side panels: they start at 183 while the left panel ends at 186,
    // and at a width of 890 they end at 434 while the right panel begins at 424. Since those
    // panels were just raised, the texts must be raised after them or their ends would be covered.
    pInfo->raise();
    pRankInfo->raise();
    for (int i = 0; i < 4; ++i)
        std::array<TSkinButton*, 4> { btSettings, btMyInfo, btAbout, btQuit }[static_cast<size_t>(i)]->move(
            16 + 114 * i, 99);
    // Fifth in the row: the buttons before it stand at 16, 130, 244 and 358, so this one goes to
    // 472. The step of 114 makes the 115-pixel buttons share one pixel column.
    btHistory->move(16 + 114 * 4, 99);
    btMinimize->move(w - 60, 2);
    btMaximize->move(w - 41, 2);
    btClose->move(w - 22, 2);
    // The window buttons lie over pTopRight, and the row at y 99 overlaps the last pixel line of
    // the side panels. Both were raised above, so the buttons have to come on top again.
    for (QWidget* b : std::initializer_list<QWidget*> {
             btSettings, btMyInfo, btAbout, btQuit, btHistory, btMinimize, btMaximize, btClose })
        b->raise();

    pBottom->setGeometry(0, TopHeight, w, h - TopHeight);
    const int bh = h - TopHeight;
    // At the designed size the work area becomes 890 - 46 = 844 by 519 - 45 = 474 pixels. The
    // bevels along the sides stretch by the same two numbers, so they meet the corners exactly.
    const int innerW = std::max(0, w - 2 * FrameLeft);
    const int innerH = std::max(0, bh - FrameTop - FrameBottom);
    imBevelLT->setGeometry(0, 0, FrameLeft, FrameTop);
    imBevelTop->setGeometry(FrameLeft, 0, innerW, FrameTop);
    imBevelRT->setGeometry(w - FrameLeft, 0, FrameLeft, FrameTop);
    imBevelLeft->setGeometry(0, FrameTop, FrameLeft, innerH);
    imBevelRight->setGeometry(w - FrameLeft, FrameTop, FrameLeft, innerH);
    imBevelLB->setGeometry(0, bh - FrameBottom, FrameLeft, FrameBottom);
    imBevelBottom->setGeometry(FrameLeft, bh - FrameBottom, innerW, FrameBottom);
    imBevelRB->setGeometry(w - FrameLeft, bh - FrameBottom, FrameLeft, FrameBottom);
    pBottomWorkArea->setGeometry(FrameLeft, FrameTop, innerW, innerH);
    PlaceAutoHeight();
}

void TFormMain::LayoutCaptionsTitle()
{
    // The title stretches over the captions page: its ends keep their width, the middle takes the rest.
    const int w = pCaptionsTitle->width();
    const int h = pCaptionsTitle->height();
    // At the initial width of 361 the middle part and the label get 361 - 28 = 333 pixels. The
    // clamps below keep a panel narrower than both ends from producing negative sizes.
    constexpr int End = 14;
    imPanelCaptionsTitle_Left->setGeometry(0, 0, End, h);
    imPanelCaptionsTitle_Middle->setGeometry(End, 0, std::max(0, w - 2 * End), h);
    imPanelCaptionsTitle_Right->setGeometry(std::max(0, w - End), 0, End, h);
    lCaptionsTitle->setGeometry(End, 0, std::max(0, w - 2 * End), h);
}

void TFormMain::UpdateMinimumSize()
{
    // The title's pictures side by side, the user's name and rank whole before the clock; the chat area
    // holds at least its message line under a log that keeps a line or two.
    pChat->setMinimumHeight(std::max(MinChatHeight, pChat->layout()->minimumSize().height()));
    // Read after pChat's minimum has been set, because the splitter's hint is made up of the
    // minimum sizes of its panes.
    const QSize work = splMain->minimumSizeHint();
    const int texts = std::max({ MinInfoWidth, lUserInfo->fontMetrics().horizontalAdvance(lUserInfo->text()),
        lRankInfo->fontMetrics().horizontalAdvance(lRankInfo->text()) });
    // The room name is left out on purpose of the count: TTitleText shortens it. Names that
    // measure 100 pixels need 183 + 100 + 456 = 739, while short ones count as 60 and give 699.
    const int title = std::max(TopLeftWidth + TopRightWidth, InfoLeft + texts + InfoRightGap);
    setMinimumSize(std::max({ MinWindowWidth, title, 2 * FrameLeft + work.width() }),
        TopHeight + FrameTop + FrameBottom + work.height());
}

void TFormMain::PlaceAutoHeight()
{
    // handle(1) is the one between the two panes and exists only once the second pane has been
    // added.
    if (splMain->count() < 2)
        return;
    const QWidget* handle = splMain->handle(1);
    // The handle's position is relative to the splitter and has to be mapped to the button's
    // parent. Starting 2 pixels higher, the 18-pixel button covers the 10-pixel handle and hangs 6
    // pixels below it.
    btAutoheight->move(2, handle->mapTo(pBottomWorkArea, QPoint(0, 0)).y() - 2);
    btAutoheight->raise();
}

void TFormMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutTitle();
    // FFormSize is the size to store for the next start, so it ignores the maximised size and
    // whatever happens before the stored size has been restored.
    if (FSizeTracking && !FMaximized)
        FFormSize = size();
}

void TFormMain::RestoreStoredProperties()
{
    // Comes before the separate width and height, which then override the size set by the
    // placement.
    FStorage.RestorePlacement(this);
    // The stored size applies per dimension, each only when larger than 32.
    QSize stored = size();
    if (const auto w = FStorage.ReadInteger(QStringLiteral("bFormSize.Width")); w && *w > MinSizeStored)
        stored.setWidth(*w);
    if (const auto h = FStorage.ReadInteger(QStringLiteral("bFormSize.Height")); h && *h > MinSizeStored)
        stored.setHeight(*h);
    // A stored value can pass the check and still be too small; resize raises it to the window's
    // minimum size.
    resize(stored);
    RestoreColumns(QStringLiteral("lvRooms.Columns"), LobbyView->lvRooms);
    RestoreColumns(QStringLiteral("lvUsers.Columns"), ChatView->lvUsers);
    // A splitter wants the sizes of both panes, so the first gets the remainder: with 800 pixels
    // in total and 150 stored, the panes become 650 and 150. Widths under 64 are ignored.
    if (const auto users = FStorage.ReadInteger(QStringLiteral("pUsers.Width")); users && *users >= 64) {
        const QList<int> sizes = ChatView->splUsers->sizes();
        const int total = sizes.value(0) + sizes.value(1);
        ChatView->splUsers->setSizes({ std::max(0, total - *users), *users });
    }
    // The same sharing for the upper area and the chat. If the stored height exceeds the total,
    // the chat is given 0 and the splitter enforces the minimum heights.
    if (const auto tabs = FStorage.ReadInteger(QStringLiteral("pcDesignTabs.Height")); tabs && *tabs > 0) {
        const int total = splMain->sizes().value(0) + splMain->sizes().value(1);
        splMain->setSizes({ *tabs, std::max(0, total - *tabs) });
    }
    FFormSize = size();
    FSizeTracking = true;
    // Qt holds back the resize event of a hidden window until it is shown, so the children are
    // placed here directly.
    LayoutTitle();
}

void TFormMain::SaveStoredProperties()
{
    // Maximised, the window only covers the screen: the placement to come back to is the normal one.
    FStorage.SavePlacement(FMaximized ? FNormalGeometry : QRect(pos(), size()), false);
    // The tracked size is written and not size(), which would be the screen's when the window is
    // maximised.
    FStorage.WriteInteger(QStringLiteral("bFormSize.Width"), FFormSize.width());
    FStorage.WriteInteger(QStringLiteral("bFormSize.Height"), FFormSize.height());
    FStorage.WriteInteger(QStringLiteral("pcDesignTabs.Height"), pcDesignTabs->height());
    FStorage.WriteInteger(QStringLiteral("pcCaptions.Tag"), 0);
    SaveColumns(QStringLiteral("lvRooms.Columns"), LobbyView->lvRooms);
    SaveColumns(QStringLiteral("lvUsers.Columns"), ChatView->lvUsers);
    FStorage.WriteInteger(QStringLiteral("pUsers.Width"), ChatView->pUsers->width());
}

// A list's column widths, comma-separated, left to right.
void TFormMain::SaveColumns(const QString& name, const QTableWidget* list) const
{
    // Three columns of 120, 80 and 60 pixels become "120,80,60", the form RestoreColumns reads
    // back.
    QStringList widths;
    for (int c = 0; c < list->columnCount(); ++c)
        widths << QString::number(list->columnWidth(c));
    FStorage.WriteText(name, widths.join(QLatin1Char(',')));
}

// Widths that do not parse, or a stored list of another column count, leave the designed widths.
void TFormMain::RestoreColumns(const QString& name, QTableWidget* list) const
{
    const std::optional<QString> text = FStorage.ReadText(name);
    if (!text)
        return;
    const QStringList widths = text->split(QLatin1Char(','));
    if (widths.size() != list->columnCount())
        return;
    // All widths are parsed before the first one is applied, so "120,x,60" leaves the whole list
    // as it was instead of changing just the first column.
    std::vector<int> values;
    for (const QString& width : widths) {
        bool ok = false;
        const int value = width.toInt(&ok);
        if (!ok || value < 0)
            return;
        values.push_back(value);
    }
    for (int c = 0; c < list->columnCount(); ++c)
        list->setColumnWidth(c, values[static_cast<size_t>(c)]);
}

// ---- Sound -------------------------------------------------------------------------------------

void TFormMain::StartSound()
{
    // Each step below has its own try block, so a failure in one does not skip the next: the music
    // is still looked for when the effects package cannot be loaded.
    const std::string musicFolder = ApplicationFile("music").string();
    // A missing package costs its sounds, not the window: the failure goes to the engine's log.
    try {
        InitSound(this, false);
    } catch (const std::exception& error) {
        OruClient->LogError(error.what());
    }
    try {
        Sounds().AddPackage("sfx.dat", false);
    } catch (const std::exception& error) {
        OruClient->LogError(error.what());
    }
    try {
        Sounds().AddPackagesFromFolder(musicFolder, "*.dat", true);
    } catch (const std::exception& error) {
        OruClient->LogError(error.what());
    }
    TUserProfile& profile = *UserProfile;
    // Follows the loading of the music folder, as it works on the packages the sound system knows
    // by now. Clearing NewMusicPacks after the loop keeps the same tracks from being added again
    // when another window is built on this profile.
    profile.UpdateMusicPacks(Sounds());
    for (const std::string& name : profile.NewMusicPacks)
        profile.AddTracksFromPackage(Sounds().FindPackage(name));
    profile.NewMusicPacks.clear();
    try {
        // The heartbeat holds the playlist back until this sound has finished.
        Sounds().PlaySound("intro_voice.mp3", SoundKind::Sfx);
    } catch (const std::exception& error) {
        OruClient->LogError(error.what());
    }
}

// ---- Settings ----------------------------------------------------------------------------------

void TFormMain::ApplyAlwaysOnTop()
{
    // This function just switches the flag on; when the setting is off it leaves the window as it
    // is.
    if (!UserProfile->AlwaysOnTop)
        return;
    // Changing the flag on the QWindow leaves a shown window on the screen, while setWindowFlag
    // hides a widget until it is shown again. The second way is for the time before the native
    // window exists.
    if (QWindow* window = windowHandle())
        window->setFlag(Qt::WindowStaysOnTopHint, true);
    else
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TFormMain::ApplySettings()
{
    // Carries the profile over to the views, the engine and the sound system. It runs from the
    // first heartbeat after a show and after the settings dialog is accepted, so repeated calls
    // must give the same result.
    const TUserProfile& profile = *UserProfile;
    // The users list's font, the send button and the reprinted log.
    ChatView->ApplySettings();
    lConnected->setVisible(profile.ShowConnectedTime);
    OruClient->SetAutoReconnect(profile.ReconnectAutomatically);
    // The two are opposites: the button down means that the height is locked, the setting on means
    // that it adapts.
    btAutoheight->setChecked(!profile.AutoHeightGameArea);
    // Follows ChatView->ApplySettings because other fonts can change the height the chat area
    // needs.
    UpdateMinimumSize();
    ApplyGameOptions(*OruClient, profile.Game, profile.StoreFolder);
    profile.ApplyVolumes(Sounds());
    // The list is emptied before it is filled, otherwise each call would add all tracks once more.
    // Nothing starts the music here: the next heartbeat finds it silent and starts the playlist.
    Sounds().StopPlaylist();
    Sounds().ClearPlaylist();
    for (const std::string& track : profile.Tracks)
        Sounds().AddToPlaylist(track);
}

// ---- Heartbeat ---------------------------------------------------------------------------------

void TFormMain::tmIfaceTimer()
{
    if (FBusy)
        return;
    // A step below may open a dialog with an event loop of its own. With the flag set and the
    // timer stopped, no second tick can begin inside this one, and everything done here rests
    // while the dialog is open.
    FBusy = true;
    FIfaceTimer.stop();
    try {
        Sounds().Tick();
        if (!Sounds().IsMusicPlaying() && !Sounds().IsSoundPlaying("intro_voice.mp3"))
            Sounds().StartPlaylist();
        // Returns without reaching the end of the function, so the timer is not started again and
        // the FBusy that closeEvent sets stays set until the window is destroyed.
        if (FBackToLogon) {
            FBusy = false;
            close();
            return;
        }
        // Shows at most one record per tick. When several are waiting, the next dialog opens on
        // the tick after the present one is closed.
        ShowQueuedUserInfo();
        UpdateConnectedTime();
        ReconnectBanner->Tick();
        // Set by showEvent and carried out here, so the work is done once the window has been
        // shown and not within the show event itself. The flag is cleared first, so a failing
        // ApplySettings is not repeated on each tick.
        if (FSettingsPending) {
            FSettingsPending = false;
            ApplySettings();
        }
        // At most one control can have the focus, so the loop ends at the first. Redrawing it on
        // each tick lets the frame follow a control that has been moved or resized.
        for (QWidget* control : FFocusFramed) {
            if (control->hasFocus()) {
                DrawFocusFrame(control);
                break;
            }
        }
        GameView->PictureDownloadStep();
        OpenPhotoDownload();
        GameView->FadeStep();
    } catch (const std::exception& error) {
        OruClient->LogError(error.what());
    }
    FBusy = false;
    // A hidden window gets no further ticks; showEvent starts the timer again.
    if (isVisible())
        FIfaceTimer.start();
}

void TFormMain::OruClientUserInfo(const TFullUserRecord& record)
{
    // The record is just queued, because showing it means a modal dialog, and that would hold up
    // the engine inside its own event. ShowQueuedUserInfo takes it out under the same lock.
    const std::lock_guard lock(FUserInfoLock);
    FUserInfoQueue.push_back(record);
}

size_t TFormMain::PendingUserInfos() const
{
    const std::lock_guard lock(FUserInfoLock);
    return FUserInfoQueue.size();
}

void TFormMain::ShowQueuedUserInfo()
{
    TFullUserRecord record;
    {
        // The lock covers taking the record out and ends before the dialog opens. Held any longer,
        // it would stop new records from being queued for as long as the user keeps the dialog
        // open.
        const std::lock_guard lock(FUserInfoLock);
        if (FUserInfoQueue.empty())
            return;
        record = std::move(FUserInfoQueue.front());
        FUserInfoQueue.pop_front();
    }
    TFormUserInfo dialog(*OruClient, this);
    // Points to a dialog on the stack, so it is valid only while exec runs. ShowProfileError uses
    // it to reach the open dialog and does nothing once it is null again.
    FormUserInfo = &dialog;
    dialog.ShowUser(record, &ilRanks, record.UserId == OruClient->MyUserId());
    const int result = dialog.exec();
    FormUserInfo = nullptr;
    if (result == QDialog::Accepted)
        ChatView->PrintMessage(
            0, nullptr, "Profile was updated successfully", "ORU server", OruClient->CurrentRoomId());
}

void TFormMain::OpenPhotoDownload()
{
    // Polled on each heartbeat: nothing happens without a download or before it has finished.
    if (!FPhotoDownload || !OruClient->HttpDone(FPhotoDownload))
        return;
    TOruGetHttpThread* download = FPhotoDownload;
    // The member is cleared at once, so the destructor cannot release the same download again and
    // UpdateUserInfo is free to start a new one.
    FPhotoDownload = nullptr;
    if (!OruClient->HttpError(download).empty()) {
        imUserPicture->hide();
    } else if (const std::string* bytes = OruClient->HttpResult(download)) {
        QImage photo;
        // The format is named explicitly, so data that does not read as BMP counts as a failed
        // photo and the picture stays hidden.
        if (photo.loadFromData(
                reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()), "BMP")) {
            imUserPicture->SetPicture(photo);
            imUserPicture->show();
        } else {
            imUserPicture->hide();
        }
    }
    // Released last on every path, because bytes is read from the download until the image has
    // been decoded.
    OruClient->ReleaseHttp(download);
}

QString TFormMain::ConnectedTimeText(bool connected, double connectedAt, double disconnectedAt, double now)
{
    // After a disconnect the duration is frozen at the length of the session instead of growing
    // with the clock.
    const double elapsed = connected ? now - connectedAt : disconnectedAt - connectedAt;
    // Times are fractions of a day. Rounding to whole milliseconds first keeps 4999.9999 ms from
    // being shown as 4 seconds, and fabs prevents negative parts if the clock was set back.
    const int64_t totalMs = std::llround(std::fabs(elapsed) * MsPerDay);
    const int64_t days = totalMs / 86400000;
    // For 90061000 ms this leaves 3661000 after one whole day: 1 hour, 61 % 60 = 1 minute and 3661
    // % 60 = 1 second, shown as "1d 1:01:01".
    const int64_t dayMs = totalMs % 86400000;
    const int hours = static_cast<int>(dayMs / 3600000);
    const int minutes = static_cast<int>(dayMs / 60000 % 60);
    const int seconds = static_cast<int>(dayMs / 1000 % 60);
    if (!connected)
        return QString::asprintf("Disonnecte%s%d:%.2d:%.2d", "\r", hours, minutes, seconds);
    if (days > 0)
        return QString::asprintf(
            "Connected%s%dd %d:%.2d:%.2d", "\r", static_cast<int>(days), hours, minutes, seconds);
    return QString::asprintf("Connected%s%d:%.2d:%.2d", "\r", hours, minutes, seconds);
}

void TFormMain::UpdateConnectedTime()
{
    const QString text = ConnectedTimeText(
        OruClient->IsConnected(), OruClient->ConnectedAt(), OruClient->DisconnectedAt(), Clock().Now());
    // The label breaks its lines at line feeds; the text itself keeps the carriage return.
    const QString shown = QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (lConnected->text() != shown)
        lConnected->setText(shown);
}

// ---- Notifications -----------------------------------------------------------------------------

void TFormMain::OruClientConnected()
{
    // Stands until the next heartbeat, which replaces it with the running time.
    lConnected->setText(QStringLiteral("Connected"));
}

void TFormMain::OruClientDisconnected()
{
    lConnected->setText(QStringLiteral("Disconnected"));
    // While the logon window is active there is nothing to return to. Otherwise the flag makes the
    // next heartbeat close this window, so it is not closed in the middle of the engine's event.
    if (!LogonWindowActive) {
        ShowLocation(nullptr);
        FBackToLogon = true;
    }
    LobbyView->ClearRoomsList();
    // From here on the engine's events no longer reach this window, even while it waits for the
    // heartbeat to close it.
    DetachEngine();
}

void TFormMain::OruClientRoomJoined(int32_t roomId)
{
    ShowLocation(OruClient->CurrentRoom());
    // The answer comes back as OnUsersList, which passes it to the chat view.
    OruClient->RequestUsers(roomId);
}

void TFormMain::OruClientRoomLeft()
{
    ShowLocation(nullptr);
    QTableWidget* rooms = LobbyView->lvRooms;
    // Checked after ShowLocation, as the rooms list becomes visible only when the lobby page is on
    // top. A list that is disabled or takes no focus is left alone.
    if (rooms->isEnabled() && rooms->isVisible() && rooms->focusPolicy() != Qt::NoFocus && !rooms->hasFocus())
        rooms->setFocus();
}

void TFormMain::ShowLocation(const TOruClientRoom* room)
{
    pCaptionsTitle->hide();
    // No room is treated like the lobby throughout; just the title text tells the two apart.
    const bool lobby = !room || room->IsLobby();
    if (lobby) {
        lLocationInfo->setText(room ? QStringLiteral("Lobby") : QStringLiteral("Lock"));
        pcDesignTabs->setCurrentWidget(tsLobby);
    } else {
        lLocationInfo->setText(QStringLiteral("Room: %1").arg(ToQ(room->Name())));
        pcDesignTabs->setCurrentWidget(tsRoom);
    }
    // The idle page and the round picture not loaded, in the lobby as in a room.
    GameView->ResetView();
    if (!lobby)
        ChatView->eMessage->setFocus();
    // F5 refreshes in a room too and Alt+Right does nothing there; only the buttons are for the lobby.
    btRefresh->setEnabled(lobby);
    btNext->setEnabled(lobby);
    ChatView->FillUsersList();
    ChatView->ReprintMessages();
}

void TFormMain::UpdateTitle()
{
    const QString title = QStringLiteral("%1 - %2").arg(QStringLiteral("Tavrin"), ToQ(OruClient->UserName()));
    setWindowTitle(title);
    SetApplicationTitle(title);
}

void TFormMain::UpdateUserInfo()
{
    lUserInfo->setText(QStringLiteral("User: %1").arg(ToQ(OruClient->UserName())));
    lRankInfo->setText(QStringLiteral("Rank: %1").arg(ToQ(OruClient->MyRankName())));
    // Name and rank count towards the minimum width, so it is worked out again after either has
    // changed.
    UpdateMinimumSize();
    imUserPicture->hide();
    // One download at a time: if one is still running, it is left to finish and no second one is
    // started. The picture stays hidden until OpenPhotoDownload has a readable photo.
    if (!FPhotoDownload && !OruClient->MyPhotoUrl().empty())
        FPhotoDownload = OruClient->StartHttpGet(OruClient->MyPhotoUrl(), true, 1);
}

// Can run more than once for the same window: on a disconnect, on closing and in the destructor.
void TFormMain::DetachEngine()
{
    // The engine may be gone before the window; then there is nothing to give back.
    if (OruClient)
        FEngineEvents.Release();
    else
        FEngineEvents.Dismiss();
}

// ---- Navigation and window handling ------------------------------------------------------------

void TFormMain::aExitExecute()
{
    // FBackToLogon is not set here, so if nothing else has set it, closeEvent plays the exit sound
    // and closes the logon window as well.
    close();
}

void TFormMain::aBackExecute()
{
    // Back while the session is away gives it up, as Cancel does.
    if (OruClient->Reconnecting()) {
        OruClient->CancelReconnect();
        return;
    }
    // From the lobby, or without any room, Back leads to the logon; from a room it leads to the
    // lobby.
    const TOruClientRoom* room = OruClient->CurrentRoom();
    if (!room) {
        FBackToLogon = true;
        close();
    } else if (room->IsLobby()) {
        // The next heartbeat closes the window.
        FBackToLogon = true;
    } else {
        // The server's confirmation arrives as OnRoomLeft.
        OruClient->ParseInput("/leave", OruClient->CurrentRoomId());
    }
}

void TFormMain::aRefreshExecute()
{
    // Disabled before anything is sent, so a second F5 within the waiting time triggers nothing.
    aRefresh->setEnabled(false);
    const TOruClientRoom* room = OruClient->CurrentRoom();
    const bool inLobby = !room || room->IsLobby();
    UpdateTitle();
    UpdateUserInfo();
    ChatView->FillUsersList();
    if (inLobby) {
        LobbyView->FillRoomsList();
        LobbyView->aRequestRoomsList->trigger();
    } else {
        OruClient->RequestUsers(OruClient->CurrentRoomId());
    }
    // Handles waiting events while the action is still disabled, so key presses already in the
    // queue are used up without effect.
    QCoreApplication::processEvents();
    // A refresh is granted once in half a second.
    QTimer::singleShot(500, this, [this] {
        aRefresh->setEnabled(true);
        // Asked anew, since half a second later the user may have changed rooms or the engine may
        // be gone. With the window as its context object, the call is dropped if the window has
        // been destroyed by then.
        const TOruClientRoom* now = OruClient ? OruClient->CurrentRoom() : nullptr;
        btRefresh->setEnabled(!now || now->IsLobby());
    });
}

void TFormMain::aNextExecute()
{
    const TOruClientRoom* room = OruClient->CurrentRoom();
    // Joining is possible from the lobby only, so in a room the shortcut ends here without effect.
    if (!room || room->IsLobby())
        LobbyView->aRequestJoin->trigger();
}

void TFormMain::aSettingsExecute()
{
    TFormSettings dialog(this);
    FormSettings = &dialog;
    dialog.LoadFromProfile();
    // Copied before SaveToProfile overwrites the profile; comparing with it afterwards avoids
    // loading an unchanged skin again.
    const std::string skin = UserProfile->Skin;
    const bool ok = dialog.exec() == QDialog::Accepted;
    if (ok)
        dialog.SaveToProfile();
    FormSettings = nullptr;
    // A cancelled dialog leaves the profile unsaved from here, so there is nothing to apply.
    if (!ok)
        return;
    ApplySettings();
    if (UserProfile->Skin != skin)
        LoadSkin();
}

void TFormMain::aMyInfoExecute()
{
    // The reply arrives through OnUserInfo; the heartbeat shows it.
    OruClient->RequestUserInfo(OruClient->UserName());
}

void TFormMain::aHistoryExecute()
{
    ShowHistoryWindow(this, UserProfile->StoreFolder, &OruClient->Recorder());
    FocusMessageEdit(false);
}

void TFormMain::aAboutExecute()
{
    // A skin whose package or logo cannot be read keeps the box from opening; the error says why.
    try {
        TFormAbout dialog(this);
        FormAbout = &dialog;
        if (OruClient->AccountKind() == akGuest)
            dialog.ShowAsGuest();
        else
            dialog.ShowAsMember(OruClient->UserName());
        dialog.exec();
        FormAbout = nullptr;
    } catch (const std::exception& error) {
        // The exception has already destroyed the dialog on the stack, so the pointer must be
        // cleared here too before the message box opens.
        FormAbout = nullptr;
        QMessageBox box(QMessageBox::Critical, windowTitle(), QString::fromLocal8Bit(error.what()),
            QMessageBox::Ok, this);
        // The error text is shown literally, so a "<" in a file name or message is not taken for
        // markup.
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

void TFormMain::aTabExecute()
{
    // A control that has the focus does not qualify, which is what moves the focus on. The first
    // match in the order below wins: in the lobby, with the game page hidden, Tab goes back and
    // forth between the rooms list and the message line.
    auto takesFocus = [](const QWidget* control) {
        return control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus
            && !control->hasFocus();
    };
    QWidget* rooms = LobbyView->lvRooms;
    QWidget* caption = GameView->eCaption;
    QWidget* captions = GameView->CaptionsGrid().sgCaptions;
    if (takesFocus(rooms))
        rooms->setFocus(Qt::TabFocusReason);
    else if (takesFocus(caption))
        caption->setFocus(Qt::TabFocusReason);
    else if (takesFocus(captions))
        // The keyboard reaches the captions only when the user asks for them.
        captions->setFocus(Qt::TabFocusReason);
    else if (takesFocus(ChatView->eMessage))
        // Back in the message line the user goes on typing where the caret was.
        FocusMessageEdit(true);
    // Includes hidden controls on purpose: a frame copies the visibility of its control, so this
    // is also how a frame left on a hidden page disappears.
    for (QWidget* control : FFocusFramed)
        DrawFocusFrame(control);
}

int TFormMain::SystemMoves() const
{
    return FFrameless->SystemMoves();
}

void TFormMain::btMinimizeClick()
{
    showMinimized();
}

void TFormMain::btMaximizeClick()
{
    const QScreen* display = screen();
    if (FMaximized) {
        // Cleared before the geometry changes, so that resizeEvent counts the restored size as the
        // normal one again.
        FMaximized = false;
        // Asks the window and not the profile, because HideTaskbar may have been changed since the
        // window was maximised.
        if (isFullScreen())
            showNormal();
        setGeometry(FNormalGeometry);
        return;
    }
    // Both are set before the window grows: the geometry is what the next click and
    // SaveStoredProperties go back to, and the flag keeps the size of the screen out of FFormSize.
    FNormalGeometry = geometry();
    FMaximized = true;
    if (UserProfile->HideTaskbar) {
        // The borderless window covers the whole screen, taskbar included.
        showFullScreen();
        if (display)
            setGeometry(display->geometry());
    } else if (display) {
        // The work area leaves the taskbar visible.
        setGeometry(display->availableGeometry());
    }
}

// ---- What the views ask of the window ------------------------------------------------------------

void TFormMain::FocusMessageEdit(bool restore)
{
    ChatView->FocusMessageEdit(restore);
}

void TFormMain::SaveMessageSelection()
{
    ChatView->SaveMessageSelection();
}

bool TFormMain::LobbyShowing() const
{
    return pcDesignTabs->currentWidget() == tsLobby;
}

void TFormMain::SetTimeLeft(int seconds)
{
    // The display holds two digits and shows the rightmost ones, right-aligned: 7 appears as a
    // blank and a 7.
    dgTimeLeft->SetText(QString::number(seconds));
}

void TFormMain::SetTimeLeftVisible(bool visible)
{
    pTimeLeft->setVisible(visible);
}

void TFormMain::SetTimeLeftEnabled(bool enabled)
{
    pTimeLeft->setEnabled(enabled);
    dgTimeLeft->update();
}

void TFormMain::SetCaptionsTitle(const QString& text)
{
    lCaptionsTitle->setText(text);
}

void TFormMain::SetCaptionsTitleVisible(bool visible)
{
    pCaptionsTitle->setVisible(visible);
    if (visible)
        pCaptionsTitle->raise();
}

bool TFormMain::AutoHeightLocked() const
{
    return btAutoheight->isChecked();
}

void TFormMain::SetUpperAreaHeight(int height)
{
    // The sum of the panes stays the same and is only shared out differently. With a total of 464
    // and a chat minimum of 64, a request for 450 is cut to 400 and one for 100 is raised to 180.
    // If both minimums do not fit, the upper area's takes precedence.
    const QList<int> sizes = splMain->sizes();
    const int total = sizes.value(0) + sizes.value(1);
    // The chat area keeps its own minimum: the message line under a line or two of the log.
    const int upper = std::max(MinUpperHeight, std::min(height, total - pChat->minimumHeight()));
    splMain->setSizes({ upper, std::max(0, total - upper) });
    // setSizes does not emit splitterMoved, so the button has to be moved along explicitly.
    PlaceAutoHeight();
}

QPixmap TFormMain::RankPicture(int index) const
{
    // An index outside the ladder gives a null pixmap instead of failing.
    return index >= 0 && index < ilRanks.size() ? ilRanks[index] : QPixmap();
}

void TFormMain::RepaintUsersList()
{
    ChatView->lvUsers->viewport()->update();
}

void TFormMain::ShowProfileError(const QString& text)
{
    // An error that arrives when no profile dialog is open is dropped.
    if (FormUserInfo)
        FormUserInfo->ShowSubmitError(FromQ(text));
}

void TFormMain::wheelEvent(QWheelEvent* event)
{
    // Arrives for wheel turns that the child under the pointer did not take, so the log scrolls
    // from other parts of the window too.
    ChatView->ScrollLog(event->angleDelta().y());
    event->accept();
}

void TFormMain::DrawFocusFrame(QWidget* control)
{
    DrawFocusFrameAround(control);
}

// Watches without interfering: each path ends in the base class, so no event is withheld from the
// control it is meant for.
bool TFormMain::eventFilter(QObject* watched, QEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget)
        return QWidget::eventFilter(watched, event);
    if (widget == pcDesignTabs) {
        if (event->type() == QEvent::Resize)
            PlaceAutoHeight();
        return QWidget::eventFilter(watched, event);
    }
    // The rooms list only repaints on the wheel; its clicks are its own (they select a room).
    if (LobbyView && widget == LobbyView->lvRooms->viewport()) {
        if (event->type() == QEvent::Wheel)
            widget->update();
        return QWidget::eventFilter(watched, event);
    }
    if (std::find(FFocusFramed.begin(), FFocusFramed.end(), widget) != FFocusFramed.end()) {
        // The frames of all visible controls are drawn again, since a change of focus takes the
        // mark from one and may give it to another.
        if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
            // The frames follow the focus at once, not only at the next tick.
            for (QWidget* control : FFocusFramed)
                if (control->isVisible())
                    DrawFocusFrame(control);
        }
        return QWidget::eventFilter(watched, event);
    }
    if (widget == pCaptionsTitle && event->type() == QEvent::Resize)
        LayoutCaptionsTitle();
    return QWidget::eventFilter(watched, event);
}

void TFormMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Each show asks for the settings again, and the next heartbeat applies them.
    FSettingsPending = true;
    // During construction or inside a tick FBusy is set, and the code running then starts the
    // timer itself when it is done.
    if (!FBusy && !FIfaceTimer.isActive())
        FIfaceTimer.start();
}

void TFormMain::closeEvent(QCloseEvent* event)
{
    // FBusy is not cleared again on this path, so the heartbeat stays off while the window waits
    // for its deletion, even if events are handled below.
    FIfaceTimer.stop();
    FBusy = true;
    // Saved first, while the views and the window's geometry are still intact.
    SaveStoredProperties();
    if (FormLogon)
        FormLogon->hide();
    // The exit sound belongs to leaving the program, not to going back to the logon. The sound
    // system, which was started with this window, is set up again without one beforehand; the
    // destructor then lets the sound finish.
    if (!FBackToLogon) {
        try {
            Sounds().StopAll();
            ReinitSound(nullptr);
            FExitSound = Sounds().PlaySound("bling1.mp3", SoundKind::Sfx);
        } catch (const std::exception& error) {
            OruClient->LogError(error.what());
        }
    }
    // Must come before Disconnect. Otherwise the engine's OnDisconnected could reach
    // OruClientDisconnected, which sets FBackToLogon and would turn leaving the program into a
    // return to the logon.
    DetachEngine();
    // Cleared only if it still refers to this window, so a newer main window would keep its entry.
    if (FormMain == this)
        FormMain = nullptr;
    try {
        OruClient->Disconnect();
        Clock().SleepMs(50);
        QCoreApplication::processEvents();
        OruClient->Stop();
        // Whatever the engine throws while shutting down is dropped, because the window has to
        // finish closing in any case.
        OruClient->Disconnect();
    } catch (const std::exception&) {
    }
    event->accept();
    // The close may have been started by the heartbeat or by one of this window's own buttons,
    // whose code is still running. Deletion therefore waits until control is back in the event
    // loop.
    deleteLater();
    if (FBackToLogon) {
        // Reset before the wizard is asked to start. The queued call runs after this handler has
        // returned, not in the middle of closing.
        FBackToLogon = false;
        if (FormLogon)
            QMetaObject::invokeMethod(FormLogon, &TFormLogon::StartWizard, Qt::QueuedConnection);
    } else if (FormLogon) {
        // Closes the logon window too, which was merely hidden above, as the user is leaving and
        // not going back.
        FormLogon->close();
    }
    disconnect(FDeactivation);
}

} // namespace oru
