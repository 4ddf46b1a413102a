#pragma once

#include "ui/FormStorage.h"

#include "protocol/Records.h"

#include <QImage>
#include <QList>
#include <QPixmap>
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
class QToolButton;

namespace oru {

class TDigitDisplay;
class TSkinButton;
class TSound;
class TOruGetHttpThread;
class TOruClientRoom;

// A picture control: shows its picture at its own size or stretched over the whole control. An empty
// picture shows nothing.
class TPicture : public QWidget {
    Q_OBJECT
public:
    TPicture(QWidget* parent, bool stretch);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return FPicture; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FPicture;
    bool FStretch;
};

// The game window: a borderless, resizable, skinnable frame around the lobby or room page, the chat
// area and the title area with its navigation. The views of the lobby, the game and the chat live in
// the pages tsLobby and tsRoom of pcDesignTabs and in pChat.
class TFormMain : public QWidget {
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
    // Marks the control with the focus frame when it has the focus, else with the unfocused frame.
    void DrawFocusFrame(QWidget* control);
    // The controls the heartbeat keeps framed, in order: message line, rooms list, caption memo.
    void SetFocusFramedControls(std::vector<QWidget*> controls) { FFocusFramed = std::move(controls); }
    void DetachEngine();
    void UpdateConnectedTime();

    // The connected-time text (CR between the two lines) for the given moments.
    static QString ConnectedTimeText(bool connected, double connectedAt, double disconnectedAt, double now);

    // ---- Heartbeat and notifications -------------------------------------------------------------
    void tmIfaceTimer();
    void OruClientConnected();
    void OruClientDisconnected();
    void OruClientRoomJoined(int32_t roomId);
    void OruClientRoomLeft();

    // ---- Actions ----------------------------------------------------------------------------------
    void aExitExecute();
    void aBackExecute();
    void aRefreshExecute();
    void aTabExecute();
    void aSettingsExecute();
    void aMyInfoExecute();
    void aAboutExecute();
    void btMaximizeClick();
    void btMinimizeClick();

    bool BackToLogon() const { return FBackToLogon; }
    bool Busy() const { return FBusy; }
    bool Maximized() const { return FMaximized; }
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
    // The rank pictures by rank index.
    QList<QPixmap> ilRanks;

    // The window size that the form storage keeps ("bFormSize.Width", "bFormSize.Height").
    QSize FormSize() const { return FFormSize; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateActions();
    void LayoutTitle();
    void PlaceAutoHeight();
    void RestoreStoredProperties();
    void SaveStoredProperties();
    void StartSound();
    void OpenPhotoDownload();
    // Shows the first profile the server sent and has not been shown yet.
    void OpenQueuedUserInfo();
    Qt::Edges EdgesAt(const QPoint& windowPos) const;
    void ApplySkinColours();

    bool FBusy = true;
    bool FBackToLogon = false;
    bool FSettingsPending = false;
    bool FMaximized = false;
    bool FSizeTracking = false;
    QRect FNormalGeometry;
    QSize FFormSize;
    TOruGetHttpThread* FPhotoDownload = nullptr;
    std::mutex FUserInfoLock;
    std::deque<TFullUserRecord> FUserInfoQueue;
    TSound* FExitSound = nullptr;
    QTimer FIfaceTimer;
    std::vector<QWidget*> FFocusFramed;
    std::vector<QWidget*> FTitleParts;
    std::vector<QWidget*> FNoDoubleClick;
    QMetaObject::Connection FDeactivation;
    TFormStorage FStorage { QStringLiteral("FormMain") };
};

} // namespace oru
