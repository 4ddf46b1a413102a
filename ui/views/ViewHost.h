#pragma once

#include <QPixmap>
#include <QString>

class QWidget;

namespace oru {

// What the views of the game window ask of the window around them: the message line's focus, the
// focus frames, the time-left display and the captions title that live in the title area, the upper
// area's height, the rank pictures and the profile dialog. TFormMain implements it.
//
// The window hands the engine's notifications on to the views:
//   OnRoomsList                          TLobbyView::FillRoomsList
//   OnDisconnected                       TLobbyView::ClearRoomsList
//   OnRoomState (room)                   TGameView::RoomState
//   OnCaptionAccepted, OnCaptionRetracted TGameView::CaptionAccepted, CaptionRetracted
//   OnVotingCaptions, OnResultCaptions   TGameView::VotingCaptions, ResultCaptions
//   OnVoteResult (accepted)              TGameView::VoteResult
//   OnRoundWinner                        TGameView::RoundWinner
//   OnMessage                            TChatView::PrintMessage
//   OnUsersList (room)                   TChatView::UsersList
//   OnUserChanged                        TChatView::FillUsersList
//   OnChatCleared                        TChatView::ReprintMessages
// ShowLocation runs TGameView::ResetView (room page), TChatView::FillUsersList and ReprintMessages;
// the heartbeat runs TGameView::PictureDownloadStep and FadeStep; ApplySettings runs
// TChatView::ApplySettings; LoadSkin passes TSkinColours::FromProfile to each view's ApplyColours.
class IViewHost {
public:
    virtual ~IViewHost() = default;

    // The message line takes the focus; restore puts back the saved selection, otherwise the caret
    // goes to the end of the text. (The chat view keeps the saved selection: TChatView::FocusMessageEdit.)
    virtual void FocusMessageEdit(bool restore) = 0;
    // Marks control (the rooms list, the message line or the caption memo) as focused or not.
    virtual void DrawFocusFrame(QWidget* control) = 0;
    // True while the window shows the lobby page rather than the room page.
    virtual bool LobbyShowing() const = 0;

    // The seven-segment display of the seconds left in the phase, and its panel.
    virtual void SetTimeLeft(int seconds) = 0;
    virtual void SetTimeLeftVisible(bool visible) = 0;
    virtual void SetTimeLeftEnabled(bool enabled) = 0;

    // The panel that floats over the game view's upper edge.
    virtual void SetCaptionsTitle(const QString& text) = 0;
    virtual void SetCaptionsTitleVisible(bool visible) = 0;

    // True while the paperclip toggle is down: a new picture must not change the upper area's height.
    virtual bool AutoHeightLocked() const = 0;
    // Sets the height of the upper area (lobby and room pages); the window keeps the chat area at its
    // minimum height and the upper area at its own minimum.
    virtual void SetUpperAreaHeight(int height) = 0;

    // The rank picture of the index (ilRanks); a null pixmap for an index it does not hold.
    virtual QPixmap RankPicture(int index) const = 0;
    // Repaints the users list (its winner highlight follows the game phase).
    virtual void RepaintUsersList() = 0;
    // Hands an error line to the profile dialog when one is open; nothing otherwise.
    virtual void ShowProfileError(const QString& text) = 0;
};

} // namespace oru
