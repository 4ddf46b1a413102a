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
    void ReadFullRecord(const TFullUserRecord& record) { FRecord = record; }
    TRoomUser ToRoomUser() const;
    const TFullUserRecord& ToFullRecord() const { return FRecord; }
    // Recomputes the rank from the tokens; true when the rank index went up.
    bool UpdateRank();
    TRank RankFor(int32_t tokens) const;

    int32_t UserId() const { return FRecord.UserId; }
    const std::string& UserName() const { return FRecord.UserName; }
    const std::string& FullName() const { return FRecord.FullName; }
    const std::string& ContactInfo() const { return FRecord.ContactInfo; }
    const std::string& About() const { return FRecord.About; }
    const std::string& PhotoUrl() const { return FRecord.PhotoUrl; }
    int32_t Tokens() const { return FRecord.Tokens; }
    int32_t Points() const { return FRecord.Points; }
    int32_t Statistic() const { return FRecord.Statistic; }
    int32_t CaptionsSent() const { return FRecord.CaptionsSent; }
    int32_t CaptionsWon() const { return FRecord.CaptionsWon; }
    double Registered() const { return FRecord.Registered; }
    double LastLogged() const { return FRecord.LastLogged; }
    uint8_t Flag() const { return FRecord.Flag; }
    int32_t TimeBias() const { return FRecord.TimeBias; }
    uint8_t AccountKind() const { return FRecord.AccountKind; }
    uint8_t Online() const { return FRecord.Online; }
    uint8_t Status() const { return FStatus; }
    int32_t RankIndex() const { return FRecord.RankIndex; }
    const std::string& RankAbbrev() const { return FRecord.RankAbbrev; }
    const std::string& RankName() const { return FRecord.RankName; }

    void SetTokens(int32_t tokens) { FRecord.Tokens = tokens; }
    void SetPoints(int32_t points) { FRecord.Points = points; }
    void SetOnline(uint8_t online) { FRecord.Online = online; }
    void SetStatus(uint8_t status) { FStatus = status; }

private:
    // Every field the user has on the wire; the status travels only in the room user entry.
    TFullUserRecord FRecord;
    uint8_t FStatus = 0;
    const TRankTable* FRankTable = nullptr;
};

std::ostream& operator<<(std::ostream& os, const TORUUserInfo& v);

} // namespace oru
