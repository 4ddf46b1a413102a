#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace oru {

// The two directions have separate code spaces: client 24 asks for the uptime, server 24 delivers the
// voted captions. Codes travel in the header's Code byte; receivers dispatch on its low 7 bits.
enum TCsCode : uint8_t {
    csLogon = 2,
    csLogout = 3,
    csAway = 5,
    csRoomsRequest = 6,
    csJoin = 7,
    csLeave = 8,
    csUsersRequest = 10,
    csWhois = 11,
    csWhereIs = 12,
    csChat = 13,
    csCaption = 14,
    csRetractCaption = 15,
    csVote = 16,
    csProfile = 17,
    csServerControl = 19,
    csIpRequest = 20,
    csKick = 21,
    csBan = 22,
    csUptime = 24,
    csBootAll = 25,
    csKickBan = 26,
    csUnban = 27,
};

enum TScCode : uint8_t {
    scConfirm = 1,
    scLogonReply = 2,
    scServerText = 3,
    scCode4 = 4,
    scRoomsList = 5,
    scUserJoined = 6,
    scUserLeft = 7,
    scUserStatus = 8,
    scUsersList = 10,
    scUserInfo = 11,
    scIpReply = 12,
    scWhereIsReply = 13,
    scProfileSaved = 14,
    scCode15 = 15,
    scChat = 17,
    scRoomState = 18,
    scVotingCaptions = 19,
    scCaptionAccepted = 20,
    scCaptionRetracted = 21,
    scVoteAccepted = 22,
    scVoteRejected = 23,
    scResultCaptions = 24,
    scRoundWinner = 25,
    scCode26 = 26,
};

// The code a receiver dispatches on.
constexpr uint8_t DispatchCode(uint8_t code)
{
    return code & 0x7F;
}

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

} // namespace oru
