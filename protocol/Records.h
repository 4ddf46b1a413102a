#pragma once

#include "protocol/Codes.h"
#include "protocol/OruCommand.h"
#include "protocol/RecordFields.h"
#include "protocol/Wire.h"

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

// The payload layouts of both directions. Every record lists its fields once, in wire order (see
// protocol/RecordFields.h); that list writes its exact bytes with texts cut to their field sizes, reads
// them back marking the reader failed rather than pass the end of the payload, and prints the record.
// WriteRecord and ReadRecord below go between a record and a whole payload.

namespace oru {

// csLogon (39 bytes).
struct TLogonRequest {
    static constexpr size_t Size = 39;
    uint8_t AccountKind = akMember;
    std::string UserName;
    std::string Password;
    bool operator==(const TLogonRequest&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Num("kind", s.AccountKind);
        v.Short("user", s.UserName, 20);
        v.Secret("password", s.Password, 16);
    }
};

// One short text of 128 (129 bytes): the user name of csWhois, csWhereIs, csIpRequest, csKick, csBan,
// csKickBan and csUnban, and the announcement of csServerControl.
struct TRequestText {
    static constexpr size_t Size = 129;
    std::string Text;
    bool operator==(const TRequestText&) const = default;
    template <class S, class V> static void Fields(S& s, V& v) { v.Short("text", s.Text, 128); }
};

// One short text of up to 255 characters ending the payload: scServerText and scCode15.
struct TNoticeText {
    std::string Text;
    bool operator==(const TNoticeText&) const = default;
    template <class S, class V> static void Fields(S& s, V& v) { v.Trailing("text", s.Text); }
};

// csChat and scChat (47 + L bytes).
struct TChatPayload {
    static constexpr size_t FixedSize = 47;
    // The longest text whose frame still fits the 16-bit payload length; longer texts are cut.
    static constexpr size_t MaxText = MaxPayloadLength - FixedSize;
    std::string Sender;
    std::string Recipient; // empty unless private
    std::string Text;
    bool operator==(const TChatPayload&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Short("from", s.Sender, 20);
        v.Short("to", s.Recipient, 20);
        v.Long("text", s.Text, MaxText, TTextEnd::Optional);
    }
};

// The caption record (46 + L bytes): payload of csCaption, element of the caption lists.
struct TCaptionRecord {
    static constexpr size_t FixedSize = 46;
    static constexpr size_t MaxText = MaxPayloadLength - FixedSize;
    int32_t Reserved = 0;
    int32_t RoundId = 0;
    int32_t AuthorId = 0;
    std::string AuthorName;
    int32_t Votes = 0;
    float Rate = 0; // milliseconds of writing per character
    std::string Text;
    bool operator==(const TCaptionRecord&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Num("reserved", s.Reserved);
        v.Num("round", s.RoundId);
        v.Num("author", s.AuthorId);
        v.Short("author name", s.AuthorName, 20);
        v.Num("votes", s.Votes);
        v.Num("rate", s.Rate);
        // The next caption of a list starts after the zero that ends this one.
        v.Long("text", s.Text, MaxText, TTextEnd::Required);
    }
};

// The writing rate of a caption: the whole milliseconds of typing divided by its length, 0 when empty.
float WritingRate(int64_t typingMs, size_t textLength);

// csProfile (466 bytes).
struct TProfileUpdate {
    static constexpr size_t Size = 466;
    int32_t UserId = 0;
    std::string UserName;
    std::string FullName;
    std::string ContactInfo;
    std::string About;
    std::string Password; // the current password
    std::string NewPassword; // empty when the password does not change
    int32_t TimeBias = 0; // minutes, UTC minus local
    bool operator==(const TProfileUpdate&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Num("user", s.UserId);
        v.Short("name", s.UserName, 20);
        v.Short("full name", s.FullName, 64);
        v.Short("contact", s.ContactInfo, 96);
        v.Short("about", s.About, 240);
        v.Secret("password", s.Password, 16);
        v.Secret("new password", s.NewPassword, 16);
        v.Num("bias", s.TimeBias);
    }
};

// scLogonReply (427 + 1 + n bytes).
struct TLogonReply {
    static constexpr size_t FixedSize = 427;
    int32_t UserId = 0;
    uint8_t AccountKind = akMember;
    std::string UserName;
    std::string FullName;
    std::string PhotoUrl;
    int32_t Tokens = 0;
    std::string RankAbbrev;
    std::string RankName;
    int32_t Statistic = 0;
    int32_t CaptionsSent = 0;
    int32_t CaptionsWon = 0;
    double Registered = 0;
    double LastLogged = 0;
    int32_t ServerBias = 0; // minutes, UTC minus the server's local time
    std::array<int32_t, 3> Unused {};
    std::string UnusedText;
    std::string WelcomeText; // ends the payload
    bool operator==(const TLogonReply&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Num("user", s.UserId);
        v.Num("kind", s.AccountKind);
        v.Short("name", s.UserName, 20);
        v.Short("full name", s.FullName, 64);
        v.Short("photo", s.PhotoUrl, 128);
        v.Num("tokens", s.Tokens);
        v.Short("rank", s.RankAbbrev, 8);
        v.Short("rank name", s.RankName, 20);
        v.Num("statistic", s.Statistic);
        v.Num("sent", s.CaptionsSent);
        v.Num("won", s.CaptionsWon);
        v.Num("registered", s.Registered);
        v.Num("last", s.LastLogged);
        v.Num("bias", s.ServerBias);
        v.Num("unused", s.Unused);
        v.Short("unused text", s.UnusedText, 128);
        v.Trailing("welcome", s.WelcomeText);
    }
};

// The room user entry (49 bytes): element of scUsersList, payload of scUserJoined and scUserStatus.
struct TRoomUser {
    static constexpr size_t Size = 49;
    int32_t UserId = 0;
    std::string UserName;
    int32_t Tokens = 0;
    int32_t Points = 0;
    int32_t RankIndex = 0;
    std::string RankAbbrev;
    uint8_t AccountKind = 0;
    uint8_t Status = 0; // 1 away, 0 present
    bool operator==(const TRoomUser&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Num("user", s.UserId);
        v.Short("name", s.UserName, 20);
        v.Num("tokens", s.Tokens);
        v.Num("points", s.Points);
        v.Num("rank", s.RankIndex);
        v.Short("rank abbrev", s.RankAbbrev, 8);
        v.Num("kind", s.AccountKind);
        v.Pad(1);
        v.Num("status", s.Status);
    }
};

// The full user record (602 bytes): scUserInfo.
struct TFullUserRecord {
    static constexpr size_t Size = 602;
    int32_t UserId = 0;
    uint8_t AccountKind = 0;
    std::string UserName;
    std::string FullName;
    std::string ContactInfo;
    std::string About;
    std::string PhotoUrl;
    int32_t Tokens = 0;
    int32_t Points = 0;
    int32_t RankIndex = 0;
    std::string RankAbbrev;
    std::string RankName;
    uint8_t Online = 0;
    int32_t Statistic = 0;
    int32_t CaptionsSent = 0;
    int32_t CaptionsWon = 0;
    double Registered = 0;
    double LastLogged = 0;
    uint8_t Flag = 0;
    int32_t TimeBias = 0;
    bool operator==(const TFullUserRecord&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Num("user", s.UserId);
        v.Num("kind", s.AccountKind);
        v.Short("name", s.UserName, 20);
        v.Short("full name", s.FullName, 64);
        v.Short("contact", s.ContactInfo, 96);
        v.Short("about", s.About, 240);
        v.Short("photo", s.PhotoUrl, 96);
        v.Num("tokens", s.Tokens);
        v.Num("points", s.Points);
        v.Num("rank", s.RankIndex);
        v.Short("rank abbrev", s.RankAbbrev, 8);
        v.Short("rank name", s.RankName, 20);
        v.Num("online", s.Online);
        v.Num("statistic", s.Statistic);
        v.Num("sent", s.CaptionsSent);
        v.Num("won", s.CaptionsWon);
        v.Num("registered", s.Registered);
        v.Num("last", s.LastLogged);
        v.Num("flag", s.Flag);
        v.Num("bias", s.TimeBias);
    }
};

// The room record (344 bytes), element of scRoomsList. The bytes the client does not read are kept so
// that a record travels unchanged.
struct TRoomRecord {
    static constexpr size_t Size = 344;
    int32_t RoomId = 0;
    std::string Name;
    std::string Description;
    int32_t MaxUsers = 0;
    std::array<uint8_t, 24> Reserved1 {};
    uint8_t Publicity = 0; // low 7 bits index PublicityTexts
    uint8_t Cleanness = 0; // low 7 bits index CleannessTexts
    std::array<uint8_t, 4> Reserved2 {};
    bool operator==(const TRoomRecord&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Num("room", s.RoomId);
        v.Short("name", s.Name, 64);
        v.Short("description", s.Description, 240);
        v.Num("max users", s.MaxUsers);
        v.Raw("reserved", s.Reserved1);
        v.Num("publicity", s.Publicity);
        v.Num("cleanness", s.Cleanness);
        v.Raw("reserved", s.Reserved2);
    }
};

// The room state record (300 bytes): scRoomState, element of scRoomsList.
struct TRoomState {
    static constexpr size_t Size = 300;
    uint8_t Phase = gpIdle; // low 7 bits index PhaseTexts
    int32_t UserCount = 0;
    int32_t Reserved1 = 0;
    std::string PictureUrl;
    std::string FinalRoundText;
    int32_t Reserved2 = 0;
    int32_t RoundId = 0;
    uint8_t RoundIndex = 0;
    uint8_t NewGame = 0;
    int32_t TimeLeft = 0; // milliseconds
    uint8_t RoundFlag = 0; // VotedAuthor is valid when set
    uint8_t CaptionSent = 0;
    std::string VotedAuthor;
    bool operator==(const TRoomState&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Num("phase", s.Phase);
        v.Num("users", s.UserCount);
        v.Num("reserved", s.Reserved1);
        v.Short("picture", s.PictureUrl, 128);
        v.Short("final", s.FinalRoundText, 128);
        v.Num("reserved", s.Reserved2);
        v.Num("round", s.RoundId);
        v.Num("round index", s.RoundIndex);
        v.Num("new game", s.NewGame);
        v.Num("time left", s.TimeLeft);
        v.Num("round flag", s.RoundFlag);
        v.Num("caption sent", s.CaptionSent);
        v.Short("voted", s.VotedAuthor, 16);
    }
};

// scRoundWinner (65 + L bytes and the zero after the caption, which a reader does not require).
struct TRoundWinner {
    static constexpr size_t FixedSize = 65;
    std::string WinnerName;
    uint8_t GameWon = 0;
    uint8_t WinnerVoted = 0;
    uint8_t RankUp = 0;
    std::string GameWinnerName;
    std::string Caption;
    bool operator==(const TRoundWinner&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Short("winner", s.WinnerName, 32);
        v.Num("game won", s.GameWon);
        v.Num("voted", s.WinnerVoted);
        v.Num("rank up", s.RankUp);
        v.Short("game winner", s.GameWinnerName, 24);
        v.Long("caption", s.Caption, MaxPayloadLength - FixedSize - 1, TTextEnd::Optional);
    }
};

// scIpReply (28 + 1 + n bytes): the address ends the payload.
struct TIpReply {
    static constexpr size_t FixedSize = 28;
    int32_t UserId = 0;
    std::string UserName;
    std::string Address;
    bool operator==(const TIpReply&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Num("user", s.UserId);
        v.Pad(1);
        v.Short("name", s.UserName, 20);
        v.Pad(2);
        v.Trailing("address", s.Address);
    }
};

// scWhereIsReply (28 + 1 + n bytes): the room name ends the payload.
struct TWhereIsReply {
    static constexpr size_t FixedSize = 28;
    int32_t UserId = 0;
    std::string UserName;
    uint8_t Online = 0;
    std::string RoomName;
    bool operator==(const TWhereIsReply&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Num("user", s.UserId);
        v.Pad(1);
        v.Short("name", s.UserName, 20);
        v.Num("online", s.Online);
        v.Pad(1);
        v.Trailing("room", s.RoomName);
    }
};

// One listed room: its record and its state, which scRoomsList sends as two runs in the same order.
struct TListedRoom {
    TRoomRecord Info;
    TRoomState State;
    bool operator==(const TListedRoom&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Record("info", s.Info);
        v.Record("state", s.State);
    }
};

// The list payloads: 0 a leading integer the client does not read, 4 the count N, 8 the N elements.
// A negative count, or one the remaining bytes cannot hold, fails the read.
struct TRoomsList {
    int32_t Lead = 0;
    std::vector<TListedRoom> Rooms;
    bool operator==(const TRoomsList&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Num("lead", s.Lead);
        v.Runs(
            "rooms", s.Rooms, &TListedRoom::Info, &TListedRoom::State, TRoomRecord::Size + TRoomState::Size);
    }
};

struct TUsersList {
    int32_t Lead = 0;
    std::vector<TRoomUser> Users;
    bool operator==(const TUsersList&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Num("lead", s.Lead);
        v.List("users", s.Users, TRoomUser::Size);
    }
};

// scVotingCaptions and scResultCaptions; each caption starts 46 + L bytes after the one before.
struct TCaptionList {
    int32_t Lead = 0;
    std::vector<TCaptionRecord> Captions;
    bool operator==(const TCaptionList&) const = default;
    template <class S, class V> static void Fields(S& s, V& v)
    {
        v.Num("lead", s.Lead);
        v.List("captions", s.Captions, TCaptionRecord::FixedSize);
    }
};

// The payload bytes of a record.
template <FieldRecord T> std::vector<uint8_t> WriteRecord(const T& record)
{
    std::vector<uint8_t> out;
    TWireWriter w(out);
    TFieldWriter writer(w);
    T::Fields(record, writer);
    return out;
}

// The record at the start of a payload; nullopt when the payload is too short for it or a count or
// length inside it points past the end. Bytes after the record are ignored.
template <FieldRecord T> std::optional<T> ReadRecord(std::span<const uint8_t> payload)
{
    TWireReader r(payload);
    T record;
    TFieldReader reader(r);
    T::Fields(record, reader);
    if (!r.Ok())
        return std::nullopt;
    return record;
}

template <FieldRecord T> std::optional<T> ReadRecord(const TOruCommand& command)
{
    return ReadRecord<T>(command.PayloadBytes());
}

} // namespace oru
