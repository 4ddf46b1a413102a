#pragma once

#include "protocol/Codes.h"
#include "protocol/OruCommand.h"
#include "protocol/Wire.h"

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

// The payload layouts of both directions. Every record has Write, which appends its exact bytes with
// texts cut to their field sizes, and Read, which marks the reader failed rather than pass the end of
// the payload. WriteRecord and ReadRecord below go between a record and a whole payload.

namespace oru {

// csLogon (39 bytes).
struct TLogonRequest {
    static constexpr size_t Size = 39;
    uint8_t AccountKind = akMember;
    std::string UserName; // short text 20
    std::string Password; // short text 16
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TLogonRequest&) const = default;
};

// One short text of 128 (129 bytes): the user name of csWhois, csWhereIs, csIpRequest, csKick, csBan,
// csKickBan and csUnban, and the announcement of csServerControl.
struct TRequestText {
    static constexpr size_t Size = 129;
    std::string Text;
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TRequestText&) const = default;
};

// One short text of up to 255 characters ending the payload: scServerText and scCode15.
struct TNoticeText {
    std::string Text;
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TNoticeText&) const = default;
};

// csChat and scChat (47 + L bytes).
struct TChatPayload {
    static constexpr size_t FixedSize = 47;
    // The longest text whose frame still fits the 16-bit payload length; longer texts are cut.
    static constexpr size_t MaxText = MaxPayloadLength - FixedSize;
    std::string Sender; // short text 20
    std::string Recipient; // short text 20, empty unless private
    std::string Text;
    void Write(TWireWriter& w) const;
    // The zero byte after the text is not required.
    void Read(TWireReader& r);
    bool operator==(const TChatPayload&) const = default;
};

// The caption record (46 + L bytes): payload of csCaption, element of the caption lists.
struct TCaptionRecord {
    static constexpr size_t FixedSize = 46;
    static constexpr size_t MaxText = MaxPayloadLength - FixedSize;
    int32_t Reserved = 0;
    int32_t RoundId = 0;
    int32_t AuthorId = 0;
    std::string AuthorName; // short text 20
    int32_t Votes = 0;
    float Rate = 0; // milliseconds of writing per character
    std::string Text;
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TCaptionRecord&) const = default;
};

// The writing rate of a caption: the whole milliseconds of typing divided by its length, 0 when empty.
float WritingRate(int64_t typingMs, size_t textLength);

// csProfile (466 bytes).
struct TProfileUpdate {
    static constexpr size_t Size = 466;
    int32_t UserId = 0;
    std::string UserName; // short text 20
    std::string FullName; // short text 64
    std::string ContactInfo; // short text 96
    std::string About; // short text 240
    std::string Password; // short text 16, the current password
    std::string NewPassword; // short text 16, empty when the password does not change
    int32_t TimeBias = 0; // minutes, UTC minus local
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TProfileUpdate&) const = default;
};

// scLogonReply (427 + 1 + n bytes).
struct TLogonReply {
    static constexpr size_t FixedSize = 427;
    int32_t UserId = 0;
    uint8_t AccountKind = akMember;
    std::string UserName; // short text 20
    std::string FullName; // short text 64
    std::string PhotoUrl; // short text 128
    int32_t Tokens = 0;
    std::string RankAbbrev; // short text 8
    std::string RankName; // short text 20
    int32_t Statistic = 0;
    int32_t CaptionsSent = 0;
    int32_t CaptionsWon = 0;
    double Registered = 0;
    double LastLogged = 0;
    int32_t ServerBias = 0; // minutes, UTC minus the server's local time
    std::array<int32_t, 3> Unused {};
    std::string UnusedText; // short text 128
    std::string WelcomeText; // short text of up to 255, ends the payload
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TLogonReply&) const = default;
};

// The room user entry (49 bytes): element of scUsersList, payload of scUserJoined and scUserStatus.
struct TRoomUser {
    static constexpr size_t Size = 49;
    int32_t UserId = 0;
    std::string UserName; // short text 20
    int32_t Tokens = 0;
    int32_t Points = 0;
    int32_t RankIndex = 0;
    std::string RankAbbrev; // short text 8
    uint8_t AccountKind = 0;
    uint8_t Status = 0; // 1 away, 0 present
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TRoomUser&) const = default;
};

// The full user record (602 bytes): scUserInfo.
struct TFullUserRecord {
    static constexpr size_t Size = 602;
    int32_t UserId = 0;
    uint8_t AccountKind = 0;
    std::string UserName; // short text 20
    std::string FullName; // short text 64
    std::string ContactInfo; // short text 96
    std::string About; // short text 240
    std::string PhotoUrl; // short text 96
    int32_t Tokens = 0;
    int32_t Points = 0;
    int32_t RankIndex = 0;
    std::string RankAbbrev; // short text 8
    std::string RankName; // short text 20
    uint8_t Online = 0;
    int32_t Statistic = 0;
    int32_t CaptionsSent = 0;
    int32_t CaptionsWon = 0;
    double Registered = 0;
    double LastLogged = 0;
    uint8_t Flag = 0;
    int32_t TimeBias = 0;
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TFullUserRecord&) const = default;
};

// The room record (344 bytes), element of scRoomsList. The bytes the client does not read are kept so
// that a record travels unchanged.
struct TRoomRecord {
    static constexpr size_t Size = 344;
    int32_t RoomId = 0;
    std::string Name; // short text 64
    std::string Description; // short text 240
    int32_t MaxUsers = 0;
    std::array<uint8_t, 24> Reserved1 {};
    uint8_t Publicity = 0; // low 7 bits index PublicityTexts
    uint8_t Cleanness = 0; // low 7 bits index CleannessTexts
    std::array<uint8_t, 4> Reserved2 {};
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TRoomRecord&) const = default;
};

// The room state record (300 bytes): scRoomState, element of scRoomsList.
struct TRoomState {
    static constexpr size_t Size = 300;
    uint8_t Phase = gpIdle; // low 7 bits index PhaseTexts
    int32_t UserCount = 0;
    int32_t Reserved1 = 0;
    std::string PictureUrl; // short text 128
    std::string FinalRoundText; // short text 128
    int32_t Reserved2 = 0;
    int32_t RoundId = 0;
    uint8_t RoundIndex = 0;
    uint8_t NewGame = 0;
    int32_t TimeLeft = 0; // milliseconds
    uint8_t RoundFlag = 0; // VotedAuthor is valid when set
    uint8_t CaptionSent = 0;
    std::string VotedAuthor; // short text 16
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TRoomState&) const = default;
};

// scRoundWinner (65 + L bytes and the zero after the caption, which a reader does not require).
struct TRoundWinner {
    static constexpr size_t FixedSize = 65;
    std::string WinnerName; // short text 32
    uint8_t GameWon = 0;
    uint8_t WinnerVoted = 0;
    uint8_t RankUp = 0;
    std::string GameWinnerName; // short text 24
    std::string Caption;
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TRoundWinner&) const = default;
};

// scIpReply: 0 user id, 4 zero, 5 short text 20 user name, 28 short text address (ends the payload).
struct TIpReply {
    static constexpr size_t FixedSize = 28;
    int32_t UserId = 0;
    std::string UserName;
    std::string Address;
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TIpReply&) const = default;
};

// scWhereIsReply: 0 user id, 4 zero, 5 short text 20 user name, 26 online flag, 28 short text room name.
struct TWhereIsReply {
    static constexpr size_t FixedSize = 28;
    int32_t UserId = 0;
    std::string UserName;
    uint8_t Online = 0;
    std::string RoomName;
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TWhereIsReply&) const = default;
};

// One listed room: its record and its state, which scRoomsList sends as two runs in the same order.
struct TListedRoom {
    TRoomRecord Info;
    TRoomState State;
    bool operator==(const TListedRoom&) const = default;
};

// The list payloads: 0 a leading integer the client does not read, 4 the count N, 8 the N elements.
// A negative count, or one the remaining bytes cannot hold, fails the read.
struct TRoomsList {
    int32_t Lead = 0;
    std::vector<TListedRoom> Rooms;
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TRoomsList&) const = default;
};

struct TUsersList {
    int32_t Lead = 0;
    std::vector<TRoomUser> Users;
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TUsersList&) const = default;
};

// scVotingCaptions and scResultCaptions; each caption starts 46 + L bytes after the one before.
struct TCaptionList {
    int32_t Lead = 0;
    std::vector<TCaptionRecord> Captions;
    void Write(TWireWriter& w) const;
    void Read(TWireReader& r);
    bool operator==(const TCaptionList&) const = default;
};

// The payload bytes of a record.
template <class T> std::vector<uint8_t> WriteRecord(const T& record)
{
    std::vector<uint8_t> out;
    TWireWriter w(out);
    record.Write(w);
    return out;
}

// The record at the start of a payload; nullopt when the payload is too short for it or a count or
// length inside it points past the end. Bytes after the record are ignored.
template <class T> std::optional<T> ReadRecord(std::span<const uint8_t> payload)
{
    TWireReader r(payload);
    T record;
    record.Read(r);
    if (!r.Ok())
        return std::nullopt;
    return record;
}

template <class T> std::optional<T> ReadRecord(const TOruCommand& command)
{
    return ReadRecord<T>(command.PayloadBytes());
}

std::ostream& operator<<(std::ostream& os, const TLogonRequest& v);
std::ostream& operator<<(std::ostream& os, const TRequestText& v);
std::ostream& operator<<(std::ostream& os, const TNoticeText& v);
std::ostream& operator<<(std::ostream& os, const TChatPayload& v);
std::ostream& operator<<(std::ostream& os, const TCaptionRecord& v);
std::ostream& operator<<(std::ostream& os, const TProfileUpdate& v);
std::ostream& operator<<(std::ostream& os, const TLogonReply& v);
std::ostream& operator<<(std::ostream& os, const TRoomUser& v);
std::ostream& operator<<(std::ostream& os, const TFullUserRecord& v);
std::ostream& operator<<(std::ostream& os, const TRoomRecord& v);
std::ostream& operator<<(std::ostream& os, const TRoomState& v);
std::ostream& operator<<(std::ostream& os, const TRoundWinner& v);
std::ostream& operator<<(std::ostream& os, const TIpReply& v);
std::ostream& operator<<(std::ostream& os, const TWhereIsReply& v);
std::ostream& operator<<(std::ostream& os, const TListedRoom& v);
std::ostream& operator<<(std::ostream& os, const TRoomsList& v);
std::ostream& operator<<(std::ostream& os, const TUsersList& v);
std::ostream& operator<<(std::ostream& os, const TCaptionList& v);

} // namespace oru
