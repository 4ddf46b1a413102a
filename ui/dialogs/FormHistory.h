#pragma once

#include "engine/RoundHistory.h"

#include <QDialog>
#include <QImage>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace oru {

class TRoundRecorder;

// The rounds of history.db, newest first; the chosen round as its results page showed it: the picture,
// the final instruction, the captions with their votes and the winner. "Save picture..." writes the
// round's picture with its winning caption and author as a PNG, "Copy" puts the same on the clipboard.
// It reads the database read-only and reloads the list when the recorder has stored another round. The
// find line keeps only the rounds whose room, names, instruction or captions contain its text.
class TFormHistory : public QDialog {
    Q_OBJECT
public:
    // recorder may be null (nothing is being recorded now); storeFolder holds history.db.
    TFormHistory(QWidget* parent, const std::string& storeFolder, const TRoundRecorder* recorder);

    // Reads the rounds again, keeping the chosen one when it is still there.
    void Reload();
    // What "Save picture..." and "Copy" give for the chosen round; null without one.
    QImage CardImage() const;
    // Writes the card to path as PNG; false (and a message box unless quiet) when it cannot.
    bool SaveCard(const QString& path);

    QLineEdit* eFind;
    QListWidget* lvRounds;
    QLabel* imPicture;
    QLabel* lInstruction;
    QLabel* lWinner;
    QLabel* lWonCaption;
    QLabel* lCaptionBy;
    QLabel* lGameWinInfo;
    QTableWidget* sgCaptions;
    QPushButton* btSavePicture;
    QPushButton* btCopy;
    QPushButton* btClose;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void ShowRound(int row);
    // The round's picture fitted into its place, or a line saying why there is none.
    void FitPicture();
    void aSavePictureExecute();
    void aCopyExecute();
    void ApplyColours();

    TRoundHistory FHistory;
    const TRoundRecorder* FRecorder;
    uint64_t FSeenStored = 0;
    std::vector<THistoryRound> FRounds;
    std::optional<THistoryRound> FShown;
    QImage FPicture;
    QColor FWinnerColour;
    QTimer FPoll;
};

// Opens the owner's History window, or brings the open one to the front with its rounds read again.
TFormHistory* ShowHistoryWindow(
    QWidget* owner, const std::string& storeFolder, const TRoundRecorder* recorder);

// The game window's menu button for the History window: it draws its own background, so its label
// stays readable whatever the skin puts under it.
QPushButton* MakeHistoryButton(QWidget* parent, QAction* action);

} // namespace oru
