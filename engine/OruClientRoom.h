#pragma once

#include "engine/OruMessage.h"
#include "protocol/Caption.h"
#include "protocol/Records.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace oru {

class TOruClient;

// Everything the client knows about one room: its listed description and game state and, for the room
// the user is in, its users, the captions of the round, the round winner and the chat lines.
class TOruClientRoom {
public:
    TOruClientRoom(TOruClient* client, bool isLobby, const TRoomRecord& info);
    TOruClientRoom(const TOruClientRoom&) = delete;
    TOruClientRoom& operator=(const TOruClientRoom&) = delete;

    // A room made from another room's record, then CopyFrom it.
    static std::unique_ptr<TOruClientRoom> CreateCopy(TOruClient* client, const TOruClientRoom& room);
    // The record of the lobby object: id 0, "Lobby", room for 99999.
    static TRoomRecord LobbyRecord();

    // Copies the record, the state and the lobby flag, then clears the messages.
    void CopyFrom(const TOruClientRoom& room);

    // Phases up to voting forget the vote and the round winner; a set round flag brings the author
    // this user voted for.
    void SetState(const TRoomState& state);
    void SetWinner(const TRoundWinner& winner);
    void SetHasUserList(bool hasUserList) { FHasUserList = hasUserList; }
    void SetVotedAuthor(const std::string& author) { FVotedAuthor = author; }

    void ClearUsers() { FUsers.clear(); }
    void AddUser(const TRoomUser& user) { FUsers.push_back(user); }
    // Removes the first entry with the id.
    void RemoveUser(int32_t userId);
    bool SetUserStatus(int32_t userId, uint8_t status);

    void ClearCaptions() { FCaptions.clear(); }
    void AddCaption(const TCaptionRecord& record, double stamp) { FCaptions.emplace_back(record, stamp); }

    // Stores a line; its time is the stamp moved by (server bias - local bias) minutes. The room keeps
    // its newest MaxMessages lines.
    TOruMessage* AddMessage(const std::string& sender, const std::string& recipient, double stamp,
        int32_t userId, uint8_t kind, const std::string& text);
    void ClearMessages() { FMessages.clear(); }
    // Puts the other room's lines before this room's own and empties the other room: a restored
    // session keeps its chat log. The newest MaxMessages stay.
    void TakeMessages(TOruClientRoom& from);
    static constexpr size_t MaxMessages = 1000;

    // Counts the phase's time down between state updates, never below 0.
    void TickTimeLeft(int32_t ms);

    int32_t RoomId() const { return FInfo.RoomId; }
    const std::string& Name() const { return FInfo.Name; }
    const std::string& Description() const { return FInfo.Description; }
    int32_t MaxUsers() const { return FInfo.MaxUsers; }
    uint8_t Publicity() const { return FInfo.Publicity; }
    uint8_t Cleanness() const { return FInfo.Cleanness; }
    const TRoomRecord& Info() const { return FInfo; }
    bool IsLobby() const { return FIsLobby; }

    uint8_t Phase() const { return FState.Phase; }
    int32_t RoundId() const { return FState.RoundId; }
    uint8_t RoundIndex() const { return FState.RoundIndex; }
    bool NewGame() const { return FState.NewGame != 0; }
    const std::string& FinalRoundText() const { return FState.FinalRoundText; }
    const std::string& PictureUrl() const { return FState.PictureUrl; }
    int32_t TimeLeft() const { return FState.TimeLeft; }
    const TRoomState& GetState() const { return FState; }

    int UserCount() const;
    const TRoomUser& Users(int index) const { return FUsers.at(static_cast<size_t>(index)); }
    bool FindUser(int32_t userId, TRoomUser& user) const;
    bool HasUserList() const { return FHasUserList; }

    int CaptionCount() const { return static_cast<int>(FCaptions.size()); }
    const TOruCaption& Captions(int index) const { return FCaptions.at(static_cast<size_t>(index)); }
    int32_t CaptionVotes(int index) const { return Captions(index).Votes(); }
    bool IsVotedAuthor(const TOruCaption& caption) const { return caption.Author() == FVotedAuthor; }
    const std::string& VotedAuthor() const { return FVotedAuthor; }
    bool IsRoundWinner(const std::string& name) const { return name == FWinner.WinnerName; }

    int MessageCount() const { return static_cast<int>(FMessages.size()); }
    TOruMessage& Messages(int index) const { return *FMessages.at(static_cast<size_t>(index)); }

    const std::string& WinnerName() const { return FWinner.WinnerName; }
    const std::string& GameWinnerName() const { return FWinner.GameWinnerName; }
    bool GameWon() const { return FWinner.GameWon != 0; }
    bool WinnerVoted() const { return FWinner.WinnerVoted != 0; }
    bool RankUp() const { return FWinner.RankUp != 0; }
    const std::string& WinnerCaption() const { return FWinner.Caption; }

private:
    TRoomRecord FInfo;
    TRoomState FState;
    TOruClient* FClient;
    bool FIsLobby;
    std::deque<std::unique_ptr<TOruMessage>> FMessages;
    std::vector<TRoomUser> FUsers;
    bool FHasUserList = false;
    std::vector<TOruCaption> FCaptions;
    TRoundWinner FWinner; // the winning caption is its Caption
    std::string FVotedAuthor;
};

} // namespace oru
