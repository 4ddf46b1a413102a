#pragma once

#include <QObject>
#include <QString>

class QPushButton;

namespace oru {

class TFormMain;

// What the game window shows while the engine gets a lost session back: the countdown to the next try
// where the room's title is, and Cancel. The room, its chat log and an unsent caption stay as they
// were; the caption goes back into the editor once the room is rejoined.
class TReconnectBanner : public QObject {
public:
    explicit TReconnectBanner(TFormMain& form);

    // The engine waits for a try.
    void Reconnecting();
    // The session is back.
    void Reconnected();
    // Each heartbeat: the countdown.
    void Tick();
    // After the game view showed a room state: the kept caption into an empty editor.
    void RoomStateShown();

    bool Active() const { return FActive; }
    QString Title() const;
    const QString& KeptCaption() const { return FKeptCaption; }

    QPushButton* btCancelReconnect;

private:
    TFormMain& FForm;
    bool FActive = false;
    bool FSendWasEnabled = false;
    QString FKeptCaption;
    QString FShownTitle;
};

} // namespace oru
