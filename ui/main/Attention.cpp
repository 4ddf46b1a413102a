/*
 * Turns chat lines and room states into alerts for a window in the background. Message and
 * RoomState decide what is worth telling, and both go through Call, which checks the options and
 * the window's state. Mentions are also counted in the window title; the event filter clears that
 * count on activation and keeps the window's own title apart from the counted one.
 */
#include "ui/main/Attention.h"

#include "engine/OruClient.h"
#include "engine/OruClientRoom.h"
#include "media/Sounds.h"
#include "profile/UserProfile.h"
#include "protocol/Codes.h"
#include "ui/base/Text.h"
#include "ui/main/DesktopNotifier.h"
#include "ui/views/Mentions.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace oru {

TAttention::TAttention(QWidget& window, TOruClient& client, const TUserProfile& profile, TSounds& sounds,
    TDesktopNotifier& notifier, QObject* parent)
    : QObject(parent)
    , FWindow(window)
    , FClient(client)
    , FProfile(profile)
    , FSounds(sounds)
    , FNotifier(notifier)
    , FTitle(window.windowTitle())
{
    FWindow.installEventFilter(this);
}

bool TAttention::InBackground() const
{
    return !FWindow.isActiveWindow();
}

void TAttention::Call(TNoticeKind kind, const QString& summary, const QString& body)
{
    if (!FProfile.Together.Attention || !InBackground())
        return;
    ++FAlerts;
    QApplication::alert(&FWindow);
    if (FProfile.Together.DesktopNotifications)
        FNotifier.Notify(kind, summary, body);
}

void TAttention::Message(uint8_t kind, const std::string& text, const std::string& sender, int32_t roomId)
{
    // A private line whose sender is "self" is not announced here but still goes through the
    // mention checks below.
    if (kind == mkPrivate && sender != "self") {
        Call(TNoticeKind::Private, QStringLiteral("Private message from %1").arg(ToQ(sender)), ToQ(text));
        return;
    }
    // Public lines of other rooms never reach the log.
    if (!FProfile.Together.Mentions || roomId != FClient.CurrentRoomId()
        || !IsMention(kind, sender, text, FClient.UserName()))
        return;
    if (FProfile.Together.MentionSound && FProfile.Together.MentionVolume > 0) {
        FSounds.PlaySound(MentionCue, SoundKind::Sfx, false, FProfile.Together.MentionVolume);
    }
    // The count depends only on the window being in the background, so it grows even when Call is
    // switched off by the options.
    if (InBackground()) {
        ++FMentions;
        ShowTitle();
    }
    // Both values go into one arg call, so a "%2" inside the sender's name is not taken for a
    // placeholder.
    const QString line = kind == mkAction ? QStringLiteral("* %1 %2").arg(ToQ(sender), ToQ(text)) : ToQ(text);
    Call(TNoticeKind::Mention, QStringLiteral("%1 mentioned you").arg(ToQ(sender)), line);
}

void TAttention::RoomState(int32_t roomId)
{
    const TOruClientRoom* room = FClient.CurrentRoom();
    if (!room || room->RoomId() != roomId || room->IsLobby())
        return;
    const int phase = room->Phase();
    // Room, round and phase are compared together and stored even while the window is active. A
    // phase first seen then is not announced later, when the window has gone to the background and
    // the same state arrives again.
    const bool same = roomId == FRoom && room->RoundId() == FRound && phase == FPhase;
    FRoom = roomId;
    FRound = room->RoundId();
    FPhase = phase;
    if (same)
        return;
    const QString name = ToQ(room->Name());
    if (phase == gpPicture)
        Call(TNoticeKind::Round, QStringLiteral("Write your caption"),
            QStringLiteral("A new picture in %1").arg(name));
    else if (phase == gpVoting)
        Call(TNoticeKind::Round, QStringLiteral("Time to vote"),
            QStringLiteral("The captions of %1 are in").arg(name));
}

void TAttention::ShowTitle()
{
    const QString shown = FMentions > 0 ? QStringLiteral("(%1) %2").arg(FMentions).arg(FTitle) : FTitle;
    if (FWindow.windowTitle() == shown)
        return;
    // setWindowTitle sends the title change through eventFilter before it returns. Without the
    // flag, "(1) Game" would be stored as the plain title and the next mention would show "(2) (1)
    // Game".
    FSettingTitle = true;
    FWindow.setWindowTitle(shown);
    FSettingTitle = false;
}

bool TAttention::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &FWindow) {
        if (event->type() == QEvent::WindowTitleChange && !FSettingTitle) {
            // The window set a title of its own: the count goes before the new one.
            FTitle = FWindow.windowTitle();
            if (FMentions > 0)
                ShowTitle();
        } else if (event->type() == QEvent::ActivationChange && !InBackground() && FMentions > 0) {
            // ActivationChange also comes when the window loses focus, hence the InBackground
            // test; the count must be zero before ShowTitle so that the plain title returns.
            FMentions = 0;
            ShowTitle();
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace oru
