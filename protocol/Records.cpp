#include "protocol/Records.h"

#include <algorithm>
#include <iomanip>

namespace oru {

namespace {

std::string_view Cut(std::string_view text, size_t max)
{
    return text.substr(0, std::min(text.size(), max));
}

// A long text that ends a record: the length, the bytes and one zero.
void WriteLongText(TWireWriter& w, std::string_view text, size_t max)
{
    const std::string_view t = Cut(text, max);
    w.I32(static_cast<int32_t>(t.size()));
    w.Bytes(t.data(), t.size());
    w.U8(0);
}

// Reads a list count and checks that the rest of the payload can back that many elements of at least
// minSize bytes each, so that a lying count never reserves memory.
size_t ReadCount(TWireReader& r, size_t minSize)
{
    const int32_t n = r.I32();
    if (!r.Ok() || n < 0 || static_cast<size_t>(n) > r.Remaining() / minSize) {
        r.Fail();
        return 0;
    }
    return static_cast<size_t>(n);
}

struct Quoted {
    const std::string& s;
};
std::ostream& operator<<(std::ostream& os, Quoted q)
{
    if (q.s.size() > 40)
        return os << std::quoted(q.s.substr(0, 40)) << "...(" << q.s.size() << " bytes)";
    return os << std::quoted(q.s);
}

} // namespace

float WritingRate(int64_t typingMs, size_t textLength)
{
    if (textLength == 0)
        return 0;
    return static_cast<float>(static_cast<double>(typingMs) / static_cast<double>(textLength));
}

void TLogonRequest::Write(TWireWriter& w) const
{
    w.U8(AccountKind);
    w.ShortText(UserName, 20);
    w.ShortText(Password, 16);
}

void TLogonRequest::Read(TWireReader& r)
{
    AccountKind = r.U8();
    UserName = r.ShortText(20);
    Password = r.ShortText(16);
}

void TRequestText::Write(TWireWriter& w) const
{
    w.ShortText(Text, 128);
}

void TRequestText::Read(TWireReader& r)
{
    Text = r.ShortText(128);
}

void TNoticeText::Write(TWireWriter& w) const
{
    w.TrailingShortText(Text);
}

void TNoticeText::Read(TWireReader& r)
{
    Text = r.TrailingShortText();
}

void TChatPayload::Write(TWireWriter& w) const
{
    w.ShortText(Sender, 20);
    w.ShortText(Recipient, 20);
    WriteLongText(w, Text, MaxText);
}

void TChatPayload::Read(TWireReader& r)
{
    Sender = r.ShortText(20);
    Recipient = r.ShortText(20);
    Text = r.Text(r.I32());
}

void TCaptionRecord::Write(TWireWriter& w) const
{
    w.I32(Reserved);
    w.I32(RoundId);
    w.I32(AuthorId);
    w.ShortText(AuthorName, 20);
    w.I32(Votes);
    w.F32(Rate);
    WriteLongText(w, Text, MaxText);
}

void TCaptionRecord::Read(TWireReader& r)
{
    Reserved = r.I32();
    RoundId = r.I32();
    AuthorId = r.I32();
    AuthorName = r.ShortText(20);
    Votes = r.I32();
    Rate = r.F32();
    Text = r.Text(r.I32());
    r.Skip(1); // the zero that ends the record; the next one starts after it
}

void TProfileUpdate::Write(TWireWriter& w) const
{
    w.I32(UserId);
    w.ShortText(UserName, 20);
    w.ShortText(FullName, 64);
    w.ShortText(ContactInfo, 96);
    w.ShortText(About, 240);
    w.ShortText(Password, 16);
    w.ShortText(NewPassword, 16);
    w.I32(TimeBias);
}

void TProfileUpdate::Read(TWireReader& r)
{
    UserId = r.I32();
    UserName = r.ShortText(20);
    FullName = r.ShortText(64);
    ContactInfo = r.ShortText(96);
    About = r.ShortText(240);
    Password = r.ShortText(16);
    NewPassword = r.ShortText(16);
    TimeBias = r.I32();
}

void TLogonReply::Write(TWireWriter& w) const
{
    w.I32(UserId);
    w.U8(AccountKind);
    w.ShortText(UserName, 20);
    w.ShortText(FullName, 64);
    w.ShortText(PhotoUrl, 128);
    w.I32(Tokens);
    w.ShortText(RankAbbrev, 8);
    w.ShortText(RankName, 20);
    w.I32(Statistic);
    w.I32(CaptionsSent);
    w.I32(CaptionsWon);
    w.F64(Registered);
    w.F64(LastLogged);
    w.I32(ServerBias);
    for (int32_t v : Unused)
        w.I32(v);
    w.ShortText(UnusedText, 128);
    w.TrailingShortText(WelcomeText);
}

void TLogonReply::Read(TWireReader& r)
{
    UserId = r.I32();
    AccountKind = r.U8();
    UserName = r.ShortText(20);
    FullName = r.ShortText(64);
    PhotoUrl = r.ShortText(128);
    Tokens = r.I32();
    RankAbbrev = r.ShortText(8);
    RankName = r.ShortText(20);
    Statistic = r.I32();
    CaptionsSent = r.I32();
    CaptionsWon = r.I32();
    Registered = r.F64();
    LastLogged = r.F64();
    ServerBias = r.I32();
    for (int32_t& v : Unused)
        v = r.I32();
    UnusedText = r.ShortText(128);
    WelcomeText = r.TrailingShortText();
}

void TRoomUser::Write(TWireWriter& w) const
{
    w.I32(UserId);
    w.ShortText(UserName, 20);
    w.I32(Tokens);
    w.I32(Points);
    w.I32(RankIndex);
    w.ShortText(RankAbbrev, 8);
    w.U8(AccountKind);
    w.U8(0);
    w.U8(Status);
}

void TRoomUser::Read(TWireReader& r)
{
    UserId = r.I32();
    UserName = r.ShortText(20);
    Tokens = r.I32();
    Points = r.I32();
    RankIndex = r.I32();
    RankAbbrev = r.ShortText(8);
    AccountKind = r.U8();
    r.Skip(1);
    Status = r.U8();
}

void TFullUserRecord::Write(TWireWriter& w) const
{
    w.I32(UserId);
    w.U8(AccountKind);
    w.ShortText(UserName, 20);
    w.ShortText(FullName, 64);
    w.ShortText(ContactInfo, 96);
    w.ShortText(About, 240);
    w.ShortText(PhotoUrl, 96);
    w.I32(Tokens);
    w.I32(Points);
    w.I32(RankIndex);
    w.ShortText(RankAbbrev, 8);
    w.ShortText(RankName, 20);
    w.U8(Online);
    w.I32(Statistic);
    w.I32(CaptionsSent);
    w.I32(CaptionsWon);
    w.F64(Registered);
    w.F64(LastLogged);
    w.U8(Flag);
    w.I32(TimeBias);
}

void TFullUserRecord::Read(TWireReader& r)
{
    UserId = r.I32();
    AccountKind = r.U8();
    UserName = r.ShortText(20);
    FullName = r.ShortText(64);
    ContactInfo = r.ShortText(96);
    About = r.ShortText(240);
    PhotoUrl = r.ShortText(96);
    Tokens = r.I32();
    Points = r.I32();
    RankIndex = r.I32();
    RankAbbrev = r.ShortText(8);
    RankName = r.ShortText(20);
    Online = r.U8();
    Statistic = r.I32();
    CaptionsSent = r.I32();
    CaptionsWon = r.I32();
    Registered = r.F64();
    LastLogged = r.F64();
    Flag = r.U8();
    TimeBias = r.I32();
}

void TRoomRecord::Write(TWireWriter& w) const
{
    w.I32(RoomId);
    w.ShortText(Name, 64);
    w.ShortText(Description, 240);
    w.I32(MaxUsers);
    w.Bytes(Reserved1.data(), Reserved1.size());
    w.U8(Publicity);
    w.U8(Cleanness);
    w.Bytes(Reserved2.data(), Reserved2.size());
}

void TRoomRecord::Read(TWireReader& r)
{
    RoomId = r.I32();
    Name = r.ShortText(64);
    Description = r.ShortText(240);
    MaxUsers = r.I32();
    r.Bytes(Reserved1.data(), Reserved1.size());
    Publicity = r.U8();
    Cleanness = r.U8();
    r.Bytes(Reserved2.data(), Reserved2.size());
}

void TRoomState::Write(TWireWriter& w) const
{
    w.U8(Phase);
    w.I32(UserCount);
    w.I32(Reserved1);
    w.ShortText(PictureUrl, 128);
    w.ShortText(FinalRoundText, 128);
    w.I32(Reserved2);
    w.I32(RoundId);
    w.U8(RoundIndex);
    w.U8(NewGame);
    w.I32(TimeLeft);
    w.U8(RoundFlag);
    w.U8(CaptionSent);
    w.ShortText(VotedAuthor, 16);
}

void TRoomState::Read(TWireReader& r)
{
    Phase = r.U8();
    UserCount = r.I32();
    Reserved1 = r.I32();
    PictureUrl = r.ShortText(128);
    FinalRoundText = r.ShortText(128);
    Reserved2 = r.I32();
    RoundId = r.I32();
    RoundIndex = r.U8();
    NewGame = r.U8();
    TimeLeft = r.I32();
    RoundFlag = r.U8();
    CaptionSent = r.U8();
    VotedAuthor = r.ShortText(16);
}

void TRoundWinner::Write(TWireWriter& w) const
{
    w.ShortText(WinnerName, 32);
    w.U8(GameWon);
    w.U8(WinnerVoted);
    w.U8(RankUp);
    w.ShortText(GameWinnerName, 24);
    WriteLongText(w, Caption, MaxPayloadLength - FixedSize - 1);
}

void TRoundWinner::Read(TWireReader& r)
{
    WinnerName = r.ShortText(32);
    GameWon = r.U8();
    WinnerVoted = r.U8();
    RankUp = r.U8();
    GameWinnerName = r.ShortText(24);
    Caption = r.Text(r.I32());
}

void TIpReply::Write(TWireWriter& w) const
{
    w.I32(UserId);
    w.U8(0);
    w.ShortText(UserName, 20);
    w.Zero(2);
    w.TrailingShortText(Address);
}

void TIpReply::Read(TWireReader& r)
{
    UserId = r.I32();
    r.Skip(1);
    UserName = r.ShortText(20);
    r.Skip(2);
    Address = r.TrailingShortText();
}

void TWhereIsReply::Write(TWireWriter& w) const
{
    w.I32(UserId);
    w.U8(0);
    w.ShortText(UserName, 20);
    w.U8(Online);
    w.U8(0);
    w.TrailingShortText(RoomName);
}

void TWhereIsReply::Read(TWireReader& r)
{
    UserId = r.I32();
    r.Skip(1);
    UserName = r.ShortText(20);
    Online = r.U8();
    r.Skip(1);
    RoomName = r.TrailingShortText();
}

void TRoomsList::Write(TWireWriter& w) const
{
    w.I32(Lead);
    w.I32(static_cast<int32_t>(Rooms.size()));
    for (const auto& room : Rooms)
        room.Info.Write(w);
    for (const auto& room : Rooms)
        room.State.Write(w);
}

void TRoomsList::Read(TWireReader& r)
{
    Lead = r.I32();
    const size_t n = ReadCount(r, TRoomRecord::Size + TRoomState::Size);
    Rooms.assign(n, {});
    for (auto& room : Rooms)
        room.Info.Read(r);
    for (auto& room : Rooms)
        room.State.Read(r);
}

void TUsersList::Write(TWireWriter& w) const
{
    w.I32(Lead);
    w.I32(static_cast<int32_t>(Users.size()));
    for (const auto& user : Users)
        user.Write(w);
}

void TUsersList::Read(TWireReader& r)
{
    Lead = r.I32();
    Users.assign(ReadCount(r, TRoomUser::Size), {});
    for (auto& user : Users)
        user.Read(r);
}

void TCaptionList::Write(TWireWriter& w) const
{
    w.I32(Lead);
    w.I32(static_cast<int32_t>(Captions.size()));
    for (const auto& caption : Captions)
        caption.Write(w);
}

void TCaptionList::Read(TWireReader& r)
{
    Lead = r.I32();
    Captions.assign(ReadCount(r, TCaptionRecord::FixedSize), {});
    for (auto& caption : Captions) {
        caption.Read(r);
        if (!r.Ok())
            return;
    }
}

std::ostream& operator<<(std::ostream& os, const TLogonRequest& v)
{
    return os << "{kind " << int(v.AccountKind) << ", user " << Quoted { v.UserName } << ", password "
              << (v.Password.empty() ? "empty" : "set") << "}";
}

std::ostream& operator<<(std::ostream& os, const TRequestText& v)
{
    return os << "{" << Quoted { v.Text } << "}";
}

std::ostream& operator<<(std::ostream& os, const TNoticeText& v)
{
    return os << "{" << Quoted { v.Text } << "}";
}

std::ostream& operator<<(std::ostream& os, const TChatPayload& v)
{
    return os << "{from " << Quoted { v.Sender } << ", to " << Quoted { v.Recipient } << ", text "
              << Quoted { v.Text } << "}";
}

std::ostream& operator<<(std::ostream& os, const TCaptionRecord& v)
{
    return os << "{round " << v.RoundId << ", author " << v.AuthorId << " " << Quoted { v.AuthorName }
              << ", votes " << v.Votes << ", rate " << v.Rate << ", reserved " << v.Reserved << ", text "
              << Quoted { v.Text } << "}";
}

std::ostream& operator<<(std::ostream& os, const TProfileUpdate& v)
{
    return os << "{user " << v.UserId << " " << Quoted { v.UserName } << ", full name "
              << Quoted { v.FullName } << ", contact " << Quoted { v.ContactInfo } << ", about "
              << Quoted { v.About } << ", password " << (v.Password.empty() ? "empty" : "set")
              << ", new password " << (v.NewPassword.empty() ? "none" : "set") << ", bias " << v.TimeBias
              << "}";
}

std::ostream& operator<<(std::ostream& os, const TLogonReply& v)
{
    return os << "{user " << v.UserId << " " << Quoted { v.UserName } << ", kind " << int(v.AccountKind)
              << ", full name " << Quoted { v.FullName } << ", photo " << Quoted { v.PhotoUrl } << ", tokens "
              << v.Tokens << ", rank " << Quoted { v.RankAbbrev } << " " << Quoted { v.RankName }
              << ", statistic " << v.Statistic << ", sent " << v.CaptionsSent << ", won " << v.CaptionsWon
              << ", registered " << v.Registered << ", last " << v.LastLogged << ", bias " << v.ServerBias
              << ", unused " << v.Unused[0] << " " << v.Unused[1] << " " << v.Unused[2] << " "
              << Quoted { v.UnusedText } << ", welcome " << Quoted { v.WelcomeText } << "}";
}

std::ostream& operator<<(std::ostream& os, const TRoomUser& v)
{
    return os << "{user " << v.UserId << " " << Quoted { v.UserName } << ", tokens " << v.Tokens
              << ", points " << v.Points << ", rank " << v.RankIndex << " " << Quoted { v.RankAbbrev }
              << ", kind " << int(v.AccountKind) << ", status " << int(v.Status) << "}";
}

std::ostream& operator<<(std::ostream& os, const TFullUserRecord& v)
{
    return os << "{user " << v.UserId << " " << Quoted { v.UserName } << ", kind " << int(v.AccountKind)
              << ", full name " << Quoted { v.FullName } << ", contact " << Quoted { v.ContactInfo }
              << ", about " << Quoted { v.About } << ", photo " << Quoted { v.PhotoUrl } << ", tokens "
              << v.Tokens << ", points " << v.Points << ", rank " << v.RankIndex << " "
              << Quoted { v.RankAbbrev } << " " << Quoted { v.RankName } << ", online " << int(v.Online)
              << ", statistic " << v.Statistic << ", sent " << v.CaptionsSent << ", won " << v.CaptionsWon
              << ", registered " << v.Registered << ", last " << v.LastLogged << ", flag " << int(v.Flag)
              << ", bias " << v.TimeBias << "}";
}

std::ostream& operator<<(std::ostream& os, const TRoomRecord& v)
{
    return os << "{room " << v.RoomId << " " << Quoted { v.Name } << ", description "
              << Quoted { v.Description } << ", max users " << v.MaxUsers << ", publicity "
              << int(v.Publicity) << ", cleanness " << int(v.Cleanness) << "}";
}

std::ostream& operator<<(std::ostream& os, const TRoomState& v)
{
    return os << "{phase " << int(v.Phase) << ", users " << v.UserCount << ", picture "
              << Quoted { v.PictureUrl } << ", final " << Quoted { v.FinalRoundText } << ", round "
              << v.RoundId << " #" << int(v.RoundIndex) << ", new game " << int(v.NewGame) << ", time left "
              << v.TimeLeft << ", round flag " << int(v.RoundFlag) << ", caption sent " << int(v.CaptionSent)
              << ", voted " << Quoted { v.VotedAuthor } << ", reserved " << v.Reserved1 << " " << v.Reserved2
              << "}";
}

std::ostream& operator<<(std::ostream& os, const TRoundWinner& v)
{
    return os << "{winner " << Quoted { v.WinnerName } << ", game won " << int(v.GameWon) << ", voted "
              << int(v.WinnerVoted) << ", rank up " << int(v.RankUp) << ", game winner "
              << Quoted { v.GameWinnerName } << ", caption " << Quoted { v.Caption } << "}";
}

std::ostream& operator<<(std::ostream& os, const TIpReply& v)
{
    return os << "{user " << v.UserId << " " << Quoted { v.UserName } << ", address " << Quoted { v.Address }
              << "}";
}

std::ostream& operator<<(std::ostream& os, const TWhereIsReply& v)
{
    return os << "{user " << v.UserId << " " << Quoted { v.UserName } << ", online " << int(v.Online)
              << ", room " << Quoted { v.RoomName } << "}";
}

std::ostream& operator<<(std::ostream& os, const TListedRoom& v)
{
    return os << "{" << v.Info << ", " << v.State << "}";
}

namespace {
template <class T> std::ostream& PrintList(std::ostream& os, int32_t lead, const std::vector<T>& items)
{
    os << "{lead " << lead << ", " << items.size() << " items";
    for (const auto& item : items)
        os << ", " << item;
    return os << "}";
}
} // namespace

std::ostream& operator<<(std::ostream& os, const TRoomsList& v)
{
    return PrintList(os, v.Lead, v.Rooms);
}

std::ostream& operator<<(std::ostream& os, const TUsersList& v)
{
    return PrintList(os, v.Lead, v.Users);
}

std::ostream& operator<<(std::ostream& os, const TCaptionList& v)
{
    return PrintList(os, v.Lead, v.Captions);
}

} // namespace oru
