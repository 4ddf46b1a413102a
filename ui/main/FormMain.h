#pragma once

#include "engine/EventBinding.h"
#include "protocol/Records.h"
#include "ui/base/FormStorage.h"
#include "ui/main/Picture.h"
#include "ui/views/ViewHost.h"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <array>
#include <deque>
#include <mutex>
#include <vector>

class QAction;
class QLabel;
class QSplitter;
class QStackedWidget;
class QTableWidget;
class QToolButton;

namespace oru {

class TAttention;
class TChatView;
class TDigitDisplay;
class TFramelessWindow;
class TGameView;
class TLobbyView;
class TSkinButton;
class TSound;
struct TSkinColours;
class TOruGetHttpThread;
class TOruClientRoom;
class TReconnectBanner;

// The game window: a borderless, resizable, skinnable frame around the lobby or room page, the chat
// area and the title area with its navigation. The views of the lobby, the game and the chat live in
// the pages tsLobby and tsRoom of pcDesignTabs and in pChat; the window hands them the engine's
// notifications and launches the settings, profile and about dialogs.
class TFormMain : public QWidget, public IViewHost {
    Q_OBJECT
public:
    // owner is the logon window; the game window is a top-level window of its own.
    explicit TFormMain(QWidget* owner);
    ~TFormMain() override;

    // ---- Operations of the window used by the views ------------------------------------------
    // Lobby page for none or the lobby, room page for a game room.
    void ShowLocation(const TOruClientRoom* room);
    void UpdateTitle();
    void UpdateUserInfo();
    void ApplySettings();
    void LoadSkin();
    void ApplyAlwaysOnTop();
    void SaveMessageSelection();
    // The controls the heartbeat keeps framed, in order: message line, rooms list, caption memo.
    void SetFocusFramedControls(std::vector<QWidget*> controls) { FFocusFramed = std::move(controls); }
    void DetachEngine();
    void UpdateConnectedTime();

    // The connected-time text (CR between the two lines) for the given moments.
    static QString ConnectedTimeText(bool connected, double connectedAt, double disconnectedAt, double now);

    // ---- IViewHost ----------------------------------------------------------------------------------
    void FocusMessageEdit(bool restore) override;
    // Marks the control with the focus frame when it has the focus, else with the unfocused frame.
    void DrawFocusFrame(QWidget* control) override;
    bool LobbyShowing() const override;
    void SetTimeLeft(int seconds) override;
    void SetTimeLeftVisible(bool visible) override;
    void SetTimeLeftEnabled(bool enabled) override;
    void SetCaptionsTitle(const QString& text) override;
    void SetCaptionsTitleVisible(bool visible) override;
    bool AutoHeightLocked() const override;
    void SetUpperAreaHeight(int height) override;
    QPixmap RankPicture(int index) const override;
    void RepaintUsersList() override;
    void ShowProfileError(const QString& text) override;

    // ---- Heartbeat and notifications -------------------------------------------------------------
    void tmIfaceTimer();
    void OruClientConnected();
    void OruClientDisconnected();
    void OruClientRoomJoined(int32_t roomId);
    void OruClientRoomLeft();
    // Keeps a copy of the profile until the heartbeat shows it.
    void OruClientUserInfo(const TFullUserRecord& record);
    size_t PendingUserInfos() const;

    // ---- Actions ----------------------------------------------------------------------------------
    void aExitExecute();
    void aBackExecute();
    void aRefreshExecute();
    void aTabExecute();
    void aNextExecute();
    void aSettingsExecute();
    void aMyInfoExecute();
    void aAboutExecute();
    void btMaximizeClick();
    void btMinimizeClick();

    bool BackToLogon() const { return FBackToLogon; }
    bool Busy() const { return FBusy; }
    bool Maximized() const { return FMaximized; }
    // How many times the window asked the window system to move it with the pointer.
    int SystemMoves() const;
    TSound* ExitSound() const { return FExitSound; }
    QTimer& tmIface() { return FIfaceTimer; }

    // ---- Controls -------------------------------------------------------------------------------
    QWidget *pTop, *pTopLeft, *pTopMiddle, *pTopRight, *pInfo, *pRankInfo, *pTimeLeft, *pBottom,
        *pBottomWorkArea, *pCaptionsTitle, *pChat;
    TPicture *imTopLeft, *imTopMiddle, *imTopRight, *imButtons, *imUserPicture, *imTimer;
    TPicture *imBevelLT, *imBevelRT, *imBevelLB, *imBevelRB, *imBevelTop, *imBevelBottom, *imBevelLeft,
        *imBevelRight;
    TPicture *imPanelCaptionsTitle_Left, *imPanelCaptionsTitle_Middle, *imPanelCaptionsTitle_Right;
    QLabel *lLocationInfo, *lUserInfo, *lRankInfo, *lConnected, *lTitle, *JvLabel1, *JvLabel2,
        *lCaptionsTitle;
    TDigitDisplay* dgTimeLeft;
    TSkinButton *btBack, *btRefresh, *btNext, *btSettings, *btMyInfo, *btAbout, *btQuit, *btMinimize,
        *btMaximize, *btClose, *btSend;
    QToolButton* btAutoheight;
    QStackedWidget* pcDesignTabs;
    QWidget *tsLobby, *tsRoom;
    QSplitter* splMain;

    QAction *aExit, *aBack, *aNext, *aRefresh, *aSettings, *aMyInfo, *aAbout, *aTab;
    QList<QAction*> alMain;

    // The countdown and Cancel while the engine reconnects.
    TReconnectBanner* ReconnectBanner = nullptr;

    // The views, created in the pages and the chat area.
    TLobbyView* LobbyView = nullptr;
    TGameView* GameView = nullptr;
    TChatView* ChatView = nullptr;
    // Attention, desktop notifications and the mentions count while the window is in the background.
    TAttention* Attention = nullptr;
    // The rank pictures by rank index (ilRanks).
    QList<QPixmap> ilRanks;

    // The window size that the form storage keeps ("bFormSize.Width", "bFormSize.Height").
    QSize FormSize() const { return FFormSize; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateActions();
    void LayoutTitle();
    void LayoutCaptionsTitle();
    // The window's minimum size: what the title, the frame and the work area's parts need.
    void UpdateMinimumSize();
    void PlaceAutoHeight();
    void RestoreStoredProperties();
    void SaveStoredProperties();
    void StartSound();
    void OpenPhotoDownload();
    void ApplySkinColours();
    // The title texts, the clock and the captions title in the skin's colours (or, with skin false,
    // their own), each in the shade that reads on the picture behind it.
    void ApplyTitleTextColours(bool skin);
    void ApplyViewColours(const TSkinColours& colours);
    void CreateViews();
    void AttachEngine();
    // Heartbeat step 5: the oldest queued profile in the profile dialog.
    void ShowQueuedUserInfo();
    void SaveColumns(const QString& name, const QTableWidget* list) const;
    void RestoreColumns(const QString& name, QTableWidget* list) const;

    bool FBusy = true;
    bool FBackToLogon = false;
    bool FSettingsPending = false;
    bool FMaximized = false;
    bool FSizeTracking = false;
    QRect FNormalGeometry;
    QSize FFormSize;
    TOruGetHttpThread* FPhotoDownload = nullptr;
    TSound* FExitSound = nullptr;
    QTimer FIfaceTimer;
    std::vector<QWidget*> FFocusFramed;
    // Moving from the title area and resizing from the edges.
    TFramelessWindow* FFrameless = nullptr;
    QMetaObject::Connection FDeactivation;
    mutable std::mutex FUserInfoLock;
    std::deque<TFullUserRecord> FUserInfoQueue;
    TFormStorage FStorage { QStringLiteral("FormMain") };
    // The engine's events this window handles while it is attached.
    TEventBindings FEngineEvents;
};

} // namespace oru
