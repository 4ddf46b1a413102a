#pragma once

#include <cstdint>
#include <string>

namespace oru {

// How often and when the engine tries to get a lost session back: after 1, 2, 4, 8 and 16 seconds,
// then every 30 seconds, ten tries in all.
inline constexpr int ReconnectTries = 10;
// The wait before the given try (counted from 1), in milliseconds.
int64_t ReconnectDelayMs(int tryNumber);
// The longest a try waits for its connection, unless the configured connect time-out is shorter: a
// host that does not answer must not hold the window for the system's minutes.
inline constexpr int ReconnectConnectTimeoutMs = 5000;

// A try's logon waits for its reply as long as the wizard's logon does.
inline constexpr int64_t ReconnectLogonTimeoutMs = 20000;

// True when a server's text that came just before the end of the connection sends the user away (a
// kick, a ban, a logon from another place, a shutdown): no reconnect follows it. A restart notice
// does not, nor does no text at all.
bool RefusesReconnect(const std::string& serverText);

// The line the chat log gets when the session is back in its room.
inline constexpr const char* ReconnectedText = "*** Reconnected";

// Where the reconnect stands.
enum class TReconnectPhase {
    // Not reconnecting.
    Idle,
    // Waiting for the next try.
    Waiting,
    // A try is connected and waits for the logon reply.
    LoggingOn,
    // Logged on again; waits for the server to report the user back in the room.
    Rejoining,
};

// The engine's memory of the session it may have to restore: the logon that made it, the room it was
// in, and the progress of a reconnect. Lives in memory only; nothing of it is ever written.
struct TReconnectState {
    // The automatic mode (the setting); the wizard's one-click reconnect works without it.
    bool Automatic = false;

    // The logon to repeat. A guest asks for the name the server gave it.
    bool HasLogon = false;
    std::string UserName;
    std::string Password;
    uint8_t AccountKind = 0;

    // The room to come back to, or -1.
    int32_t RoomId = -1;
    std::string RoomName;

    TReconnectPhase Phase = TReconnectPhase::Idle;
    // The try under way or waited for (1 to ReconnectTries).
    int Try = 0;
    // Monotonic milliseconds: when the awaited try is due; when the running logon began.
    int64_t DueAtMs = 0;
    int64_t LogonStartMs = 0;
    // The window still shows the lost session's room: its chat lines go over into the room rejoined.
    bool KeptRoom = false;
    // The server placed the user in the lobby on the way back to another room.
    bool LobbyOnTheWay = false;
    // The join of the room is on its way.
    bool JoinSent = false;
    // The reconnect itself closes a connection: Ending lets its end be reported as any other, Quiet
    // reports nothing.
    bool Ending = false;
    bool Quiet = false;
    // The end that began the reconnect, and the failure of the last try.
    std::string LossReason;
    std::string LastFailure;

    // Overwrites and empties the password.
    void ForgetPassword();
    void ForgetLogon();
};

} // namespace oru
