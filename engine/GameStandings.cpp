#include "engine/GameStandings.h"

#include "engine/OruClient.h"
#include "protocol/Codes.h"

#include <algorithm>
#include <vector>

namespace oru {

TGameStandings::TGameStandings(TOruClient& client)
    : FClient(client)
{
}

void TGameStandings::SetEnabled(bool enabled)
{
    FEnabled = enabled;
    FPendingRoom = -1;
}

std::string TGameStandings::StandingsText() const
{
    const TOruClientRoom* room = FClient.CurrentRoom();
    if (!room)
        return {};
    std::vector<TRoomUser> users;
    for (int i = 0; i < room->UserCount(); ++i)
        users.push_back(room->Users(i));
    // Most points first; among equal points the game's winner (the server broke the tie for them), then
    // the room's order.
    const std::string& winner = room->GameWinnerName();
    std::stable_sort(users.begin(), users.end(), [&](const TRoomUser& a, const TRoomUser& b) {
        if (a.Points != b.Points)
            return a.Points > b.Points;
        return !winner.empty() && a.UserName == winner && b.UserName != winner;
    });
    std::string text = "Final standings:";
    for (size_t i = 0; i < users.size(); ++i)
        text += (i == 0 ? " " : ", ") + users[i].UserName + " " + std::to_string(users[i].Points);
    return text;
}

void TGameStandings::Announce()
{
    FPendingRoom = -1;
    if (FClient.CurrentRoom() && FClient.CurrentRoom()->UserCount() > 0)
        FClient.AddNotice(StandingsText(), "standings");
}

void TGameStandings::Dispatched(const TOruCommand& command)
{
    if (!FEnabled)
        return;
    const TOruClientRoom* room = FClient.CurrentRoom();
    if (!room || room->IsLobby() || room->RoomId() != FPendingRoom)
        FPendingRoom = -1;
    if (!room || room->IsLobby() || command.RoomId() != room->RoomId())
        return;
    switch (DispatchCode(command.Code())) {
    case scRoundWinner:
        // The last round carries the final instruction; a game that nobody scored in has no winner but
        // ends all the same.
        if (room->GameWon() || !room->FinalRoundText().empty())
            FPendingRoom = room->RoomId();
        break;
    case scUsersList:
        if (FPendingRoom == room->RoomId())
            Announce();
        break;
    case scRoomState:
        // A server that sends no users list after the last round: the standings as they are known.
        if (FPendingRoom == room->RoomId() && room->Phase() != gpEnding)
            Announce();
        break;
    default:
        break;
    }
}

} // namespace oru
