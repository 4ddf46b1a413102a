/*
 * Holds the client's picture of one room and keeps it current as server data is applied to it. A
 * listed room carries a record and a game state; the room the user is in also gathers users,
 * captions, the winner and chat lines. Entering a room during a reconnect makes a fresh copy with
 * CreateCopy, then moves the old room's chat lines over with TakeMessages.
 */
#include "engine/OruClientRoom.h"

#include "base/Clock.h"
#include "engine/OruClient.h"

#include <algorithm>

namespace oru {

TOruClientRoom::TOruClientRoom(TOruClient* client, bool isLobby, const TRoomRecord& info)
    : FInfo(info)
    , FClient(client)
    , FIsLobby(isLobby)
{
}

std::unique_ptr<TOruClientRoom> TOruClientRoom::CreateCopy(TOruClient* client, const TOruClientRoom& room)
{
    auto copy = std::make_unique<TOruClientRoom>(client, room.FIsLobby, room.FInfo);
    copy->CopyFrom(room);
    return copy;
}

TRoomRecord TOruClientRoom::LobbyRecord()
{
    TRoomRecord r;
    r.RoomId = 0;
    r.Name = "Lobby";
    r.Description = "Lobby";
    r.MaxUsers = 99999;
    return r;
}

void TOruClientRoom::CopyFrom(const TOruClientRoom& room)
{
    FInfo = room.FInfo;
    FState = room.FState;
    FIsLobby = room.FIsLobby;
    // The users, captions, winner and voted author are not taken from the other room.
    ClearMessages();
}

void TOruClientRoom::SetState(const TRoomState& state)
{
    FState = state;
    if (FState.Phase <= gpVoting) {
        FVotedAuthor.clear();
        FWinner.WinnerName.clear();
    }
    // This comes after the clearing above, so an author sent with an early phase is kept.
    if (FState.RoundFlag != 0)
        FVotedAuthor = FState.VotedAuthor;
}

void TOruClientRoom::SetWinner(const TRoundWinner& winner)
{
    FWinner = winner;
}

void TOruClientRoom::RemoveUser(int32_t userId)
{
    const auto it
        = std::find_if(FUsers.begin(), FUsers.end(), [&](const TRoomUser& u) { return u.UserId == userId; });
    if (it != FUsers.end())
        FUsers.erase(it);
}

bool TOruClientRoom::SetUserStatus(int32_t userId, uint8_t status)
{
    for (auto& u : FUsers) {
        if (u.UserId == userId) {
            u.Status = status;
            return true;
        }
    }
    return false;
}

TOruMessage* TOruClientRoom::AddMessage(const std::string& sender, const std::string& recipient, double stamp,
    int32_t userId, uint8_t kind, const std::string& text)
{
    const int32_t shiftMinutes = FClient ? FClient->ServerBias() - FClient->LocalBias() : 0;
    // Stamps count days, so minutes are divided by 1440: a server bias of 60 and a local bias of
    // -120 differ by 180 minutes and add 0.125 day.
    const double time = stamp + shiftMinutes / (24.0 * 60.0);
    FMessages.push_back(std::make_unique<TOruMessage>(FClient, time, sender, recipient, text, userId, kind));
    if (FMessages.size() > MaxMessages)
        FMessages.pop_front();
    return FMessages.back().get();
}

void TOruClientRoom::TakeMessages(TOruClientRoom& from)
{
    if (&from == this)
        return;
    // Walking backwards while pushing to the front keeps the order: A, B put before C gives B, C
    // and then A, B, C.
    for (auto it = from.FMessages.rbegin(); it != from.FMessages.rend(); ++it)
        FMessages.push_front(std::move(*it));
    from.FMessages.clear();
    while (FMessages.size() > MaxMessages)
        FMessages.pop_front();
}

void TOruClientRoom::TickTimeLeft(int32_t ms)
{
    // With 300 ms left, a tick of 500 gives 0, not -200.
    if (FState.TimeLeft != 0)
        FState.TimeLeft = std::max<int32_t>(0, FState.TimeLeft - ms);
}

int TOruClientRoom::UserCount() const
{
    // Before the user list has arrived, the count is the one the server sent with the state.
    return FHasUserList ? static_cast<int>(FUsers.size()) : FState.UserCount;
}

bool TOruClientRoom::FindUser(int32_t userId, TRoomUser& user) const
{
    for (const auto& u : FUsers) {
        if (u.UserId == userId) {
            user = u;
            return true;
        }
    }
    return false;
}

} // namespace oru
