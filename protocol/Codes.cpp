#include "protocol/Codes.h"

namespace oru {

namespace {
template <size_t N> std::string_view TableText(const std::array<const char*, N>& table, uint8_t value)
{
    const uint8_t index = value & 0x7F;
    return index < N ? table[index] : "";
}
} // namespace

std::string_view PublicityText(uint8_t value)
{
    return TableText(PublicityTexts, value);
}

std::string_view CleannessText(uint8_t value)
{
    return TableText(CleannessTexts, value);
}

std::string_view PhaseText(uint8_t value)
{
    return TableText(PhaseTexts, value);
}

std::string_view CsCodeName(uint8_t code)
{
    switch (code) {
    case csLogon:
        return "csLogon";
    case csLogout:
        return "csLogout";
    case csAway:
        return "csAway";
    case csRoomsRequest:
        return "csRoomsRequest";
    case csJoin:
        return "csJoin";
    case csLeave:
        return "csLeave";
    case csUsersRequest:
        return "csUsersRequest";
    case csWhois:
        return "csWhois";
    case csWhereIs:
        return "csWhereIs";
    case csChat:
        return "csChat";
    case csCaption:
        return "csCaption";
    case csRetractCaption:
        return "csRetractCaption";
    case csVote:
        return "csVote";
    case csProfile:
        return "csProfile";
    case csServerControl:
        return "csServerControl";
    case csIpRequest:
        return "csIpRequest";
    case csKick:
        return "csKick";
    case csBan:
        return "csBan";
    case csUptime:
        return "csUptime";
    case csBootAll:
        return "csBootAll";
    case csKickBan:
        return "csKickBan";
    case csUnban:
        return "csUnban";
    }
    return "?";
}

std::string_view ScCodeName(uint8_t code)
{
    switch (code) {
    case scConfirm:
        return "scConfirm";
    case scLogonReply:
        return "scLogonReply";
    case scServerText:
        return "scServerText";
    case scCode4:
        return "scCode4";
    case scRoomsList:
        return "scRoomsList";
    case scUserJoined:
        return "scUserJoined";
    case scUserLeft:
        return "scUserLeft";
    case scUserStatus:
        return "scUserStatus";
    case scUsersList:
        return "scUsersList";
    case scUserInfo:
        return "scUserInfo";
    case scIpReply:
        return "scIpReply";
    case scWhereIsReply:
        return "scWhereIsReply";
    case scProfileSaved:
        return "scProfileSaved";
    case scCode15:
        return "scCode15";
    case scChat:
        return "scChat";
    case scRoomState:
        return "scRoomState";
    case scVotingCaptions:
        return "scVotingCaptions";
    case scCaptionAccepted:
        return "scCaptionAccepted";
    case scCaptionRetracted:
        return "scCaptionRetracted";
    case scVoteAccepted:
        return "scVoteAccepted";
    case scVoteRejected:
        return "scVoteRejected";
    case scResultCaptions:
        return "scResultCaptions";
    case scRoundWinner:
        return "scRoundWinner";
    case scCode26:
        return "scCode26";
    }
    return "?";
}

} // namespace oru
