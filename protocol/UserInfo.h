#pragma once

#include "protocol/OruCommand.h"
#include "protocol/Records.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

namespace oru {

// One rank of a rank table: the rank applies from Threshold tokens on.
struct TRankTableEntry {
    std::string Abbrev; // at most 16 characters
    std::string Name; // at most 32 characters
    int32_t Threshold = 0;
    bool operator==(const TRankTableEntry&) const = default;
};
using TRankTable = std::vector<TRankTableEntry>;

// The shared rank ladder as a rank table, thresholds converted from their texts.
TRankTable LadderRankTable();

struct TRank {
    int32_t Index = -1;
    std::string Abbrev;
    std::string Name;
    bool operator==(const TRank&) const = default;
};
std::ostream& operator<<(std::ostream& os, const TRank& v);

// One user as the engine keeps it: the logged-on user, filled from the logon reply.
class TORUUserInfo {
public:
    // The rank table is not owned and may be null (the engine's record has none: the server sends ranks).
    explicit TORUUserInfo(const TRankTable* rankTable = nullptr);

    // Empties the record: id -1, name "none", texts empty, statistics 0, registered now, account kind 1.
    void Reset();
    // Fills the record from a logon reply frame: only for code byte 2 and a complete record, otherwise
    // returns false and changes nothing. Contact, about, points, rank index and online flag are kept.
    bool ReadLogonReply(const TOruCommand& command);
    void ReadLogonReply(const TLogonReply& reply);
    // Takes every field of a full user record.
    void ReadFullRecord(const TFullUserRecord& record);
    TRoomUser ToRoomUser() const;
    TFullUserRecord ToFullRecord() const;
    // Recomputes the rank from the tokens; true when the rank index went up.
    bool UpdateRank();
    TRank RankFor(int32_t tokens) const;

    int32_t UserId() const { return FUserId; }
    const std::string& UserName() const { return FUserName; }
    const std::string& FullName() const { return FFullName; }
    const std::string& ContactInfo() const { return FContactInfo; }
    const std::string& About() const { return FAbout; }
    const std::string& PhotoUrl() const { return FPhotoUrl; }
    int32_t Tokens() const { return FTokens; }
    int32_t Points() const { return FPoints; }
    int32_t Statistic() const { return FStatistic; }
    int32_t CaptionsSent() const { return FCaptionsSent; }
    int32_t CaptionsWon() const { return FCaptionsWon; }
    double Registered() const { return FRegistered; }
    double LastLogged() const { return FLastLogged; }
    uint8_t Flag() const { return FFlag; }
    int32_t TimeBias() const { return FTimeBias; }
    uint8_t AccountKind() const { return FAccountKind; }
    uint8_t Online() const { return FOnline; }
    uint8_t Status() const { return FStatus; }
    int32_t RankIndex() const { return FRankIndex; }
    const std::string& RankAbbrev() const { return FRankAbbrev; }
    const std::string& RankName() const { return FRankName; }

    void SetTokens(int32_t tokens) { FTokens = tokens; }
    void SetPoints(int32_t points) { FPoints = points; }
    void SetOnline(uint8_t online) { FOnline = online; }
    void SetStatus(uint8_t status) { FStatus = status; }

private:
    int32_t FUserId = -1;
    std::string FUserName;
    std::string FFullName, FContactInfo, FAbout, FPhotoUrl;
    int32_t FTokens = 0, FPoints = 0, FStatistic = 0, FCaptionsSent = 0, FCaptionsWon = 0;
    double FRegistered = 0, FLastLogged = 0;
    uint8_t FFlag = 0;
    int32_t FTimeBias = 0;
    uint8_t FAccountKind = akMember;
    uint8_t FOnline = 0;
    uint8_t FStatus = 0;
    const TRankTable* FRankTable = nullptr;
    int32_t FRankIndex = -1;
    std::string FRankAbbrev, FRankName;
};

std::ostream& operator<<(std::ostream& os, const TORUUserInfo& v);

} // namespace oru
