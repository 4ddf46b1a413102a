#include "ui/main/ReconnectBanner.h"

#include "engine/OruClient.h"
#include "ui/logon/Startup.h"
#include "ui/main/FormMain.h"
#include "ui/views/GameView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextCursor>

namespace oru {

TReconnectBanner::TReconnectBanner(TFormMain& form)
    : QObject(&form)
    , FForm(form)
{
    btCancelReconnect = new QPushButton(QStringLiteral("Cancel"), form.pTopRight);
    btCancelReconnect->setObjectName(QStringLiteral("btCancelReconnect"));
    btCancelReconnect->setToolTip(QStringLiteral("Stop reconnecting and return to the logon"));
    btCancelReconnect->setGeometry(80, 48, 96, 24);
    btCancelReconnect->hide();
    // The engine ends the session as a lost one; the window goes back to the wizard from there.
    connect(btCancelReconnect, &QPushButton::clicked, this, [] {
        if (OruClient)
            OruClient->CancelReconnect();
    });
    // What the player goes on writing while away is the caption kept; the editor emptied by the room
    // rejoined does not count.
    QPlainTextEdit* editor = form.GameView->eCaption;
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] {
        if (!FActive || !editor->isEnabled())
            return;
        const QString typed = editor->toPlainText();
        if (!typed.trimmed().isEmpty())
            FKeptCaption = typed;
    });
}

QString TReconnectBanner::Title() const
{
    const int tryNumber = OruClient ? OruClient->ReconnectTry() : 0;
    if (!OruClient || OruClient->ReconnectPhase() != TReconnectPhase::Waiting)
        return QStringLiteral("Reconnecting (try %1 of %2)...").arg(tryNumber).arg(ReconnectTries);
    const int64_t seconds = (OruClient->ReconnectDueInMs() + 999) / 1000;
    return QStringLiteral("Reconnecting in %1 s (try %2 of %3)...")
        .arg(seconds)
        .arg(tryNumber)
        .arg(ReconnectTries);
}

void TReconnectBanner::Reconnecting()
{
    TGameView& game = *FForm.GameView;
    if (!FActive) {
        FActive = true;
        // A caption typed and not sent is kept for the room rejoined.
        const QString typed = game.eCaption->toPlainText();
        FKeptCaption = game.eCaption->isEnabled() && !typed.trimmed().isEmpty() ? typed : QString();
        // Nothing can be sent meanwhile; chat lines are refused by the engine with a notice.
        FSendWasEnabled = game.btSendCaption->isEnabled();
        game.btSendCaption->setEnabled(false);
        btCancelReconnect->show();
        btCancelReconnect->raise();
    }
    Tick();
}

void TReconnectBanner::Tick()
{
    if (!FActive)
        return;
    FShownTitle = Title();
    if (FForm.lLocationInfo->text() != FShownTitle)
        FForm.lLocationInfo->setText(FShownTitle);
}

void TReconnectBanner::Reconnected()
{
    if (!FActive)
        return;
    FActive = false;
    btCancelReconnect->hide();
    TGameView& game = *FForm.GameView;
    if (FSendWasEnabled && !game.btSendCaption->isEnabled() && game.eCaption->isEnabled())
        game.btSendCaption->setEnabled(true);
    // Back in no room or in the same place without a new join: the title names the place again.
    if (FForm.lLocationInfo->text() == FShownTitle)
        FForm.ShowLocation(OruClient->CurrentRoom());
    RoomStateShown();
}

void TReconnectBanner::RoomStateShown()
{
    if (FActive || FKeptCaption.isEmpty())
        return;
    TGameView& game = *FForm.GameView;
    if (game.pcCaptions->currentWidget() != game.tsEnterCaption || !game.eCaption->isEnabled()
        || !game.eCaption->toPlainText().isEmpty())
        return;
    game.eCaption->setPlainText(FKeptCaption);
    game.eCaption->moveCursor(QTextCursor::End);
    FKeptCaption.clear();
}

} // namespace oru
