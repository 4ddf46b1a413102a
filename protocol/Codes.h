#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace oru {

// The two directions have separate code spaces: client 24 asks for the uptime, server 24 delivers the
// voted captions. Codes travel in the header's Code byte; receivers dispatch on its low 7 bits.
// Each direction's codes are listed once, below, as X(name, value); the enums and the name lookup are
// made from that list.
#define ORU_CS_CODES(X)                                                                                      \
    X(csLogon, 2)                                                                                            \
    X(csLogout, 3)                                                                                           \
    X(csAway, 5)                                                                                             \
    X(csRoomsRequest, 6)                                                                                     \
    X(csJoin, 7)                                                                                             \
    X(csLeave, 8)                                                                                            \
    X(csUsersRequest, 10)                                                                                    \
    X(csWhois, 11)                                                                                           \
    X(csWhereIs, 12)                                                                                         \
    X(csChat, 13)                                                                                            \
    X(csCaption, 14)                                                                                         \
    X(csRetractCaption, 15)                                                                                  \
    X(csVote, 16)                                                                                            \
    X(csProfile, 17)                                                                                         \
    X(csServerControl, 19)                                                                                   \
    X(csIpRequest, 20)                                                                                       \
    X(csKick, 21)                                                                                            \
    X(csBan, 22)                                                                                             \
    X(csUptime, 24)                                                                                          \
    X(csBootAll, 25)                                                                                         \
    X(csKickBan, 26)                                                                                         \
    X(csUnban, 27)

enum TCsCode : uint8_t {
#define ORU_CODE_ENUM(name, value) name = value,
    ORU_CS_CODES(ORU_CODE_ENUM)
#undef ORU_CODE_ENUM
};

#define ORU_SC_CODES(X)                                                                                      \
    X(scConfirm, 1)                                                                                          \
    X(scLogonReply, 2)                                                                                       \
    X(scServerText, 3)                                                                                       \
    X(scCode4, 4)                                                                                            \
    X(scRoomsList, 5)                                                                                        \
    X(scUserJoined, 6)                                                                                       \
    X(scUserLeft, 7)                                                                                         \
    X(scUserStatus, 8)                                                                                       \
    X(scUsersList, 10)                                                                                       \
    X(scUserInfo, 11)                                                                                        \
    X(scIpReply, 12)                                                                                         \
    X(scWhereIsReply, 13)                                                                                    \
    X(scProfileSaved, 14)                                                                                    \
    X(scCode15, 15)                                                                                          \
    X(scChat, 17)                                                                                            \
    X(scRoomState, 18)                                                                                       \
    X(scVotingCaptions, 19)                                                                                  \
    X(scCaptionAccepted, 20)                                                                                 \
    X(scCaptionRetracted, 21)                                                                                \
    X(scVoteAccepted, 22)                                                                                    \
    X(scVoteRejected, 23)                                                                                    \
    X(scResultCaptions, 24)                                                                                  \
    X(scRoundWinner, 25)                                                                                     \
    X(scCode26, 26)

enum TScCode : uint8_t {
#define ORU_CODE_ENUM(name, value) name = value,
    ORU_SC_CODES(ORU_CODE_ENUM)
#undef ORU_CODE_ENUM
};

// The code a receiver dispatches on.
constexpr uint8_t DispatchCode(uint8_t code)
{
    return code & 0x7F;
}

// One code and its name.
struct TCodeName {
    uint8_t Code;
    std::string_view Name;
};

#define ORU_CODE_NAME(name, value) TCodeName { name, #name },
inline constexpr TCodeName CsCodeNames[] { ORU_CS_CODES(ORU_CODE_NAME) };
inline constexpr TCodeName ScCodeNames[] { ORU_SC_CODES(ORU_CODE_NAME) };
#undef ORU_CODE_NAME

// The name of a code ("csChat", "scRoomState"); "?" for a code that has none in that direction.
std::string_view CsCodeName(uint8_t code);
std::string_view ScCodeName(uint8_t code);

// Message kinds: the Param of csChat and scChat, and the kind of a stored chat line.
enum TMessageKind : uint8_t {
    mkNotice = 0, // room notice from the server
    mkPublic = 1, // public line in a room
    mkPrivate = 2, // private message
    mkPrivateNotice = 3, // private notice that passes every ignore list
    mkAction = 4, // the "me" command
    mkError = 5, // error or server text, produced locally
    mkInfo = 6, // local information line
    mkBroadcast = 7, // broadcast to all rooms, stored as a notice
};

// Parameter of csServerControl.
enum TServerControlKind : uint8_t {
    sckRestart = 0,
    sckShutdown = 1,
    sckReboot = 2,
};
constexpr int32_t DefaultServerControlDelay = 45;

// Account kinds, one byte in every user layout.
enum TAccountKind : uint8_t {
    akMember = 1,
    akGuest = 2,
    akAdministrator = 3,
};

// Game phases of the room state.
enum TGamePhase : uint8_t {
    gpIdle = 0,
    gpPrepare = 1,
    gpPicture = 2,
    gpVoting = 3,
    gpCaptions = 4,
    gpEnding = 5,
};

// The text tables shared by both ends. Values travel as bytes and become texts only for display.
inline constexpr std::array<const char*, 2> PublicityTexts { "Open House", "Members Only" };
inline constexpr std::array<const char*, 2> CleannessTexts { "Dirty", "Clean" };
inline constexpr std::array<const char*, 6> PhaseTexts { "", "prepare", "picture", "voting", "captions",
    "ending" };

// Each of these masks the byte to its low 7 bits; a value beyond the table gives an empty text.
std::string_view PublicityText(uint8_t value);
std::string_view CleannessText(uint8_t value);
std::string_view PhaseText(uint8_t value);

// Printed by the "?" command, in this order.
inline constexpr std::array<const char*, 36> HelpLines {
    "Tavrin - version 1.5",
    "Here the list of commands:",
    "/join RoomName",
    "Join to room RoomName.",
    "/part or /leave",
    "Leaves the current room.",
    "/msg UserName message",
    "Send private message to user UserName.",
    "/r message or /reply message",
    "Reply to last person who private messaged you.",
    "/me message",
    "Replaces \"/me\" with your user name and tells the room your message.",
    "/whois UserName",
    "Retrieve the UserName's info.",
    "/where or /whereis UserName",
    "Tells whether the user is online and in what room.",
    "/ignore [UserName]",
    "No longer receive private messages from a UserName.",
    "/ignoreoff [UserName]",
    "Can now receive private messages from a UserName.",
    "/kban UserName",
    "Kick and ban the UserName from the current room until you leave. (Members only).",
    "/unban UserName",
    "Unban the user from the room. (Members only).",
    "/away",
    "Go away from keyboard (If you are going afk, be sure to use this).",
    "/back",
    "Return from away (If you are returning from afk, be sure to use this).",
    "/buddy [UserName]",
    "Adds a user to your buddys list (members online).",
    "/buddyoff [UserName]",
    "Remove a user from your buddys list (members online).",
    "/clear",
    "Clears the chat text.",
    "/bye",
    "Exit from ORU.",
};

// Printed after the help lines, and by "admin", for administrators only.
inline constexpr std::array<const char*, 9> AdminHelpLines {
    "/broadcast message",
    "/ip UserName",
    "/kick UserName",
    "/ban UserName",
    "/uptime",
    "/restart [time] [message]",
    "/shutdown [time] [message]",
    "/reboot [time] [message]",
    "/bootall",
};

// One step of the rank ladder; the threshold is a text, converted where it is used.
struct TRankStep {
    const char* Abbrev;
    const char* Name;
    const char* FromTokens;
};

inline constexpr std::array<TRankStep, 6> RankLadder { {
    { "N", "Newbie", "0" },
    { "M", "Mortal", "20" },
    { "HM", "High Mortal", "50" },
    { "A", "Avatar", "500" },
    { "HA", "High Avatar", "1000" },
    { "HERO", "Hero!", "1500" },
} };

// The rank names of a guest.
inline constexpr const char* GuestRankName = "Freeloader";

// The reference server's last words when it restarts in place: unlike a shutdown notice, a kick or a
// ban, they send nobody away for good.
inline constexpr const char* RestartNoticeText = "The server is restarting";

} // namespace oru
