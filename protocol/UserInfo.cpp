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
    FUserId = -1;
    FUserName = "none";
    FFullName.clear();
    FContactInfo.clear();
    FAbout.clear();
    FPhotoUrl.clear();
    FTokens = FPoints = FStatistic = FCaptionsSent = FCaptionsWon = 0;
    FRegistered = Clock().Now();
    FLastLogged = 0;
    FTimeBias = LocalTimeBias();
    FAccountKind = akMember;
    FOnline = 0;
    UpdateRank();
}

bool TORUUserInfo::ReadLogonReply(const TOruCommand& command)
{
    if (!command.IsCode(scLogonReply))
        return false;
    const auto reply = ReadRecord<TLogonReply>(command);
    if (!reply)
        return false;
    ReadLogonReply(*reply);
    return true;
}

void TORUUserInfo::ReadLogonReply(const TLogonReply& reply)
{
    FUserId = reply.UserId;
    FAccountKind = reply.AccountKind;
    FUserName = reply.UserName;
    FFullName = reply.FullName;
    FPhotoUrl = reply.PhotoUrl;
    FTokens = reply.Tokens;
    FRankAbbrev = reply.RankAbbrev;
    FRankName = reply.RankName;
    FStatistic = reply.Statistic;
    FCaptionsSent = reply.CaptionsSent;
    FCaptionsWon = reply.CaptionsWon;
    FRegistered = reply.Registered;
    FLastLogged = reply.LastLogged;
}

void TORUUserInfo::ReadFullRecord(const TFullUserRecord& r)
{
    FUserId = r.UserId;
    FAccountKind = r.AccountKind;
    FUserName = r.UserName;
    FFullName = r.FullName;
    FContactInfo = r.ContactInfo;
    FAbout = r.About;
    FPhotoUrl = r.PhotoUrl;
    FTokens = r.Tokens;
    FPoints = r.Points;
    FRankIndex = r.RankIndex;
    FRankAbbrev = r.RankAbbrev;
    FRankName = r.RankName;
    FOnline = r.Online;
    FStatistic = r.Statistic;
    FCaptionsSent = r.CaptionsSent;
    FCaptionsWon = r.CaptionsWon;
    FRegistered = r.Registered;
    FLastLogged = r.LastLogged;
    FFlag = r.Flag;
    FTimeBias = r.TimeBias;
}

TRoomUser TORUUserInfo::ToRoomUser() const
{
    TRoomUser u;
    u.UserId = FUserId;
    u.UserName = FUserName;
    u.Tokens = FTokens;
    u.Points = FPoints;
    u.RankIndex = FRankIndex;
    u.RankAbbrev = FRankAbbrev;
    u.AccountKind = FAccountKind;
    u.Status = FStatus;
    return u;
}

TFullUserRecord TORUUserInfo::ToFullRecord() const
{
    TFullUserRecord r;
    r.UserId = FUserId;
    r.AccountKind = FAccountKind;
    r.UserName = FUserName;
    r.FullName = FFullName;
    r.ContactInfo = FContactInfo;
    r.About = FAbout;
    r.PhotoUrl = FPhotoUrl;
    r.Tokens = FTokens;
    r.Points = FPoints;
    r.RankIndex = FRankIndex;
    r.RankAbbrev = FRankAbbrev;
    r.RankName = FRankName;
    r.Online = FOnline;
    r.Statistic = FStatistic;
    r.CaptionsSent = FCaptionsSent;
    r.CaptionsWon = FCaptionsWon;
    r.Registered = FRegistered;
    r.LastLogged = FLastLogged;
    r.Flag = FFlag;
    r.TimeBias = FTimeBias;
    return r;
}

bool TORUUserInfo::UpdateRank()
{
    const int32_t before = FRankIndex;
    TRank rank = RankFor(FTokens);
    FRankIndex = rank.Index;
    FRankAbbrev = std::move(rank.Abbrev);
    FRankName = std::move(rank.Name);
    return FRankIndex > before;
}

TRank TORUUserInfo::RankFor(int32_t tokens) const
{
    if (FAccountKind == akGuest)
        return { -1, GuestRankName, GuestRankName };
    if (FRankTable == nullptr)
        return {};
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
