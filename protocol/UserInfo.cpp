/*
 * Keeps one user's record and derives the rank from the tokens and a rank table. The record is
 * filled from a logon reply or a full user record, and a room user entry can be built from it
 * together with the status, which is held apart. Setting tokens leaves the rank as it was until
 * UpdateRank is called.
 */
#include "protocol/UserInfo.h"

#include "base/Clock.h"

#include <charconv>
#include <cstring>

namespace oru {

TRankTable LadderRankTable()
{
    TRankTable table;
    for (const TRankStep& step : RankLadder) {
        int32_t threshold = 0;
        // A text that does not start with a number leaves the threshold at 0.
        std::from_chars(step.FromTokens, step.FromTokens + std::strlen(step.FromTokens), threshold);
        table.push_back({ step.Abbrev, step.Name, threshold });
    }
    return table;
}

std::ostream& operator<<(std::ostream& os, const TRank& v)
{
    return os << "{rank " << v.Index << " \"" << v.Abbrev << "\" \"" << v.Name << "\"}";
}

TORUUserInfo::TORUUserInfo(const TRankTable* rankTable)
    : FRankTable(rankTable)
{
    Reset();
}

void TORUUserInfo::Reset()
{
    FRecord = {};
    FRecord.UserId = -1;
    FRecord.UserName = "none";
    FRecord.Registered = Clock().Now();
    FRecord.TimeBias = LocalTimeBias();
    // The kind must be set before the rank is computed, because RankFor treats guests differently.
    FRecord.AccountKind = akMember;
    UpdateRank();
}

bool TORUUserInfo::ReadLogonReply(const TOruCommand& command)
{
    if (!command.IsCode(scLogonReply))
        return false;
    const auto reply = ReadRecord<TLogonReply>(command);
    // The reply is decoded into a separate object, so a payload cut short cannot leave this record
    // half filled.
    if (!reply)
        return false;
    ReadLogonReply(*reply);
    return true;
}

// The rank texts are taken as sent, without consulting the rank table. ServerBias is not copied,
// so TimeBias keeps its value.
void TORUUserInfo::ReadLogonReply(const TLogonReply& reply)
{
    FRecord.UserId = reply.UserId;
    FRecord.AccountKind = reply.AccountKind;
    FRecord.UserName = reply.UserName;
    FRecord.FullName = reply.FullName;
    FRecord.PhotoUrl = reply.PhotoUrl;
    FRecord.Tokens = reply.Tokens;
    FRecord.RankAbbrev = reply.RankAbbrev;
    FRecord.RankName = reply.RankName;
    FRecord.Statistic = reply.Statistic;
    FRecord.CaptionsSent = reply.CaptionsSent;
    FRecord.CaptionsWon = reply.CaptionsWon;
    FRecord.Registered = reply.Registered;
    FRecord.LastLogged = reply.LastLogged;
}

TRoomUser TORUUserInfo::ToRoomUser() const
{
    TRoomUser u;
    u.UserId = FRecord.UserId;
    u.UserName = FRecord.UserName;
    u.Tokens = FRecord.Tokens;
    u.Points = FRecord.Points;
    u.RankIndex = FRecord.RankIndex;
    u.RankAbbrev = FRecord.RankAbbrev;
    u.AccountKind = FRecord.AccountKind;
    u.Status = FStatus;
    return u;
}

// A lower rank is stored too but returns false; going from -1 to 0 counts as a rise. Without a
// table, this replaces the rank texts of a non-guest with empty ones.
bool TORUUserInfo::UpdateRank()
{
    const int32_t before = FRecord.RankIndex;
    TRank rank = RankFor(FRecord.Tokens);
    FRecord.RankIndex = rank.Index;
    FRecord.RankAbbrev = std::move(rank.Abbrev);
    FRecord.RankName = std::move(rank.Name);
    return FRecord.RankIndex > before;
}

TRank TORUUserInfo::RankFor(int32_t tokens) const
{
    if (FRecord.AccountKind == akGuest)
        return { -1, GuestRankName, GuestRankName };
    if (FRankTable == nullptr)
        return {};
    // Searching from the top finds the highest rank reached, which needs thresholds in ascending
    // order. With thresholds 0, 100 and 500, 250 tokens give index 1. Tokens below every threshold
    // give index -1 and empty texts.
    for (size_t i = FRankTable->size(); i-- > 0;) {
        const TRankTableEntry& entry = (*FRankTable)[i];
        if (entry.Threshold <= tokens)
            return { static_cast<int32_t>(i), entry.Abbrev, entry.Name };
    }
    return {};
}

std::ostream& operator<<(std::ostream& os, const TORUUserInfo& v)
{
    return os << "TORUUserInfo" << v.ToFullRecord() << " status " << int(v.Status());
}

} // namespace oru
