#pragma once

#include "ui/views/SkinColours.h"

#include <QImage>
#include <QLabel>
#include <QWidget>

class QAction;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace oru {

class IViewHost;
class TCaptionsGrid;
class TOruClient;
class TOruClientRoom;
class TOruGetHttpThread;
class TSounds;
class TUserProfile;

// The round picture: drawn proportionally, centred, through a brightness level from 0 (black) to
// 100 (unchanged); below 100 every channel is lowered by (100 - level) * 255 / 100.
class TPictureBox : public QWidget {
public:
    explicit TPictureBox(QWidget* parent = nullptr);
    void SetPicture(const QImage& picture);
    const QImage& Picture() const { return FPicture; }
    int Level() const { return FLevel; }
    void SetLevel(int level);
    // Level 100: the picture's pixels unchanged.
    void ResetEffects() { SetLevel(100); }
    // The picture as it is drawn at the present size and level.
    QImage Rendered() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage FPicture;
    int FLevel = 100;
};

// A one-line label that can end its text with an ellipsis when the text does not fit.
class TFitLabel : public QLabel {
public:
    explicit TFitLabel(QWidget* parent = nullptr);
    void SetEllipsis(bool ellipsis);
    bool Ellipsis() const { return FEllipsis; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool FEllipsis = false;
};

// The room page: the round picture on the left and, on the right, the page of the game phase (idle,
// preparing, caption entry, captions grid, winner), with the countdown and the game's sound cues.
class TGameView : public QWidget {
    Q_OBJECT
public:
    enum TRoundInfoAnimation { raNone, raTyping, raBlinking };
    static constexpr int FadeStepMs = 40;
    static constexpr int MaxCaptionLength = 300;

    TGameView(TOruClient& client, const TUserProfile& profile, TSounds& sounds, IViewHost& host,
        QWidget* parent = nullptr);
    ~TGameView() override;

    // ---- Notifications ----------------------------------------------------------------------------
    // The page state machine: runs on every game state of the current room.
    void RoomState(int32_t roomId);
    void CaptionAccepted();
    void CaptionRetracted();
    void RoundWinner();
    void VotingCaptions();
    void ResultCaptions();
    void VoteResult(bool accepted);
    // Entering or leaving a room: the idle page and the picture not loaded.
    void ResetView();

    // ---- Heartbeat steps and timers -----------------------------------------------------------------
    // Takes a finished picture download.
    void PictureDownloadStep();
    // One 40 ms step of the picture fade.
    void FadeStep();
    // One second of tmTimeLeft.
    void TimeLeftTick();
    // One step of the final-round label's typing or blinking.
    void AnimateRoundInfo();

    // Makes a one-line label's text fit: "Arial", then "Arial Narrow", then an ellipsis.
    static void FitLabelFont(TFitLabel* label);
    void ApplyColours(const TSkinColours& colours);

    TRoundInfoAnimation RoundInfoAnimation() const { return FRoundInfoAnimation; }
    QAction* CaptionButtonAction() const { return FCaptionButtonAction; }
    bool PictureDownloading() const { return FPictureDownload != nullptr; }
    int FadeLeft() const { return FFadeLeft; }
    bool FadeIn() const { return FFadeIn; }
    TCaptionsGrid& CaptionsGrid() const { return *FGrid; }

    // Controls, named as the window's design names them.
    QWidget* pPicture;
    TPictureBox* imPicture;
    QLabel* lPictureInfo;
    QLabel* lRoundInfo;
    QStackedWidget* pcCaptions;
    QWidget* tsIdle;
    QWidget* tsPrepare;
    QLabel* lPrepare;
    QWidget* tsEnterCaption;
    QLabel* lInstruction;
    QLabel* lCaptionPrompt;
    QPlainTextEdit* eCaption;
    QLabel* lCaptionResult;
    QPushButton* btSendCaption;
    TCaptionsGrid* FGrid;
    QWidget* tsWinner;
    TFitLabel* lWonUser;
    QLabel* lWonCaption;
    TFitLabel* lGameWinInfo;
    QTimer* tmTimeLeft;
    QTimer* tmRoundInfo;
    QAction* aSendCaption;
    QAction* aRetractCaption;
    QAction* aLoadPicture;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void aSendCaptionExecute();
    void aRetractCaptionExecute();
    void aLoadPictureExecute();
    void CaptionChanged();
    void SetCaptionButtonAction(QAction* action);
    void SetRoundInfoAnimation(TRoundInfoAnimation animation);
    void SetPictureInfo(const QString& text);
    void FitWinnerLabels();
    QWidget* MakeWinnerPage();
    // Shows a page of pcCaptions; the focus never follows into the new page.
    void ShowPage(QWidget* page);
    // When the focus is in leaving (a page, or the table about to be disabled), it waits on pcCaptions.
    void ParkFocus(QWidget* leaving);
    // Fills the grid when the room holds the captions of its round for this mode; else empties it.
    void FillCaptionsOfRound(const TOruClientRoom* room, bool voting);
    void CaptionsArrived(bool voting);
    QWidget* MakeCaptionPage();

    TOruClient& FClient;
    const TUserProfile& FProfile;
    TSounds& FSounds;
    IViewHost& FHost;
    TSkinColours FColours;

    TOruGetHttpThread* FPictureDownload = nullptr;
    int FFadeLeft = 0;
    int FFadeLength = 500;
    bool FFadeIn = true;
    bool FFadeSoundPlayed = false;
    double FCaptionStart = 0;
    QAction* FCaptionButtonAction = nullptr;
    TRoundInfoAnimation FRoundInfoAnimation = raNone;
    int FTypedChars = 0;
    bool FBlinkShown = true;
    bool FCaptionChanging = false;
    // The round (and the mode) of the captions the room holds; -1 none since entering the room.
    int32_t FCaptionsRound = -1;
    bool FCaptionsForVoting = true;
};

} // namespace oru
