#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <string>

class QWidget;

namespace oru {

class TDesktopNotifier;
class TOruClient;
class TSounds;
class TUserProfile;
enum class TNoticeKind;

// What the game window does for the player while it is in the background: when the writing phase or
// the voting of the current room opens, a private message arrives or a line mentions the player, it
// asks for attention (the task bar's urgency hint) and, when the options say so, sends a desktop
// notification. Mentions also play their cue and count in the window title ("(2) " before it) until
// the window is active again. Nothing of this happens while the window is active, except the cue.
class TAttention : public QObject {
    Q_OBJECT
public:
    TAttention(QWidget& window, TOruClient& client, const TUserProfile& profile, TSounds& sounds,
        TDesktopNotifier& notifier, QObject* parent = nullptr);

    // A chat line the engine delivered (the window's OnMessage).
    void Message(uint8_t kind, const std::string& text, const std::string& sender, int32_t roomId);
    // The state of a room changed (the window's OnRoomState).
    void RoomState(int32_t roomId);

    // Mentions since the window was last active.
    int Mentions() const { return FMentions; }
    // How often the window asked for attention.
    int Alerts() const { return FAlerts; }
    static constexpr char MentionCue[] = "mention.mp3";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool InBackground() const;
    void Call(TNoticeKind kind, const QString& summary, const QString& body);
    void ShowTitle();

    QWidget& FWindow;
    TOruClient& FClient;
    const TUserProfile& FProfile;
    TSounds& FSounds;
    TDesktopNotifier& FNotifier;
    int FMentions = 0;
    int FAlerts = 0;
    // The title the window set itself, without the count.
    QString FTitle;
    bool FSettingTitle = false;
    // The phase last seen, so that each writing phase and each voting is announced once.
    int32_t FRoom = -1;
    int32_t FRound = -1;
    int FPhase = -1;
};

} // namespace oru
