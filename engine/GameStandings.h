#pragma once

#include <cstdint>
#include <string>

namespace oru {

class TOruClient;
class TOruCommand;

// At the end of a game, one local notice in the room's chat with the game's final standings: every
// user of the room with the points the users list shows, highest first (the game's winner first among
// equals).
class TGameStandings {
public:
    explicit TGameStandings(TOruClient& client);

    void SetEnabled(bool enabled);
    bool Enabled() const { return FEnabled; }

    // Called by the engine after it applied each received frame. Interface thread.
    void Dispatched(const TOruCommand& command);

    // The notice's text for the current room's users (Windows-1252 names).
    std::string StandingsText() const;

private:
    void Announce();

    TOruClient& FClient;
    bool FEnabled = false;
    // The game has ended in this room; the notice waits for the users list with the last round's points.
    int32_t FPendingRoom = -1;
};

} // namespace oru
