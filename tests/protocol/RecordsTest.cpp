/*
 * Checks the wire records byte by byte, then the helpers built on them: code names, rank lookup
 * and the logged-on user's data. Builder functions such as Layouts, ParseCases and FieldListCases
 * turn records of many types into tables of one case type, hiding the record type behind a
 * std::function. A parameterised test then walks each table, so a new record is covered by adding
 * a row. The sample records at the top feed several tables and single tests, and the expected
 * offsets and sizes depend on their exact texts. Changing a sample therefore means recomputing the
 * numbers in the layout and truncation tables.
 */
#include "protocol/Records.h"
#include "protocol/Caption.h"
#include "protocol/Codes.h"
#include "protocol/UserInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

using namespace oru;

namespace {

using Bytes = std::vector<uint8_t>;

// Copies the number as the machine stores it, so the expected bytes are in host byte order. F64
// below does the same for a double.
Bytes I32(int32_t v)
{
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}
Bytes F64(double v)
{
    Bytes b(8);
    std::memcpy(b.data(), &v, 8);
    return b;
}
// A length byte followed by the characters.
Bytes Short(const std::string& s)
{
    // Holds just the length byte and the characters, without the zero padding of a fixed field. A
    // comparison with it therefore covers the used part of a field and not the rest. The length is
    // cast to one byte, so a text above 255 characters would get a wrong count.
    Bytes b(1 + s.size());
    b[0] = static_cast<uint8_t>(s.size());
    std::copy(s.begin(), s.end(), b.begin() + 1);
    return b;
}
Bytes Byte(uint8_t v)
{
    return { v };
}

// The expected bytes are compared over their own length, so an entry may cover the start of a
// field or run across several neighbours. In the room user, { 1, 0, 1 } at 46 checks three
// one-byte fields together.
struct Field {
    size_t offset;
    Bytes expected;
};

// One layout: its bytes as written, the size it must have, the fields at their fixed offsets, and
// whether reading the bytes back gives the record that was written.
struct LayoutCase {
    const char* name;
    Bytes bytes;
    size_t size;
    std::vector<Field> fields;
    // Hides the record type, which lets one vector hold cases of different records.
    std::function<bool(const Bytes&)> readsBack;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LayoutCase. Without it a failing case would be printed as a dump of its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

// Writes the record while the table is being built. The test itself sees just bytes, offsets and
// the readsBack function, and needs no knowledge of T.
template <class T>
LayoutCase Layout(const char* name, const T& record, size_t size, std::vector<Field> fields)
{
    // The record is captured by copy because the callers pass temporaries, which are gone when the
    // test runs.
    return { name, WriteRecord(record), size, std::move(fields), [record](const Bytes& b) {
                const auto back = ReadRecord<T>(b);
                // EXPECT and not ASSERT: a failing ASSERT returns without a value, which does not
                // compile in a lambda that returns bool. The if below then guards the access to
                // the empty optional.
                EXPECT_TRUE(back.has_value());
                if (back) {
                    EXPECT_EQ(*back, record);
                }
                return back && *back == record;
            } };
}

// Gives the numbers differing values, so that two swapped fields show up at their offsets. The
// dates end in .25 and .75, which a double holds exactly, so they can be compared with plain
// equality.
TLogonReply SampleLogonReply()
{
    TLogonReply r;
    r.UserId = 4711;
    r.AccountKind = akGuest;
    r.UserName = "alice";
    r.FullName = "Alice Liddell";
    r.PhotoUrl = "http://h/p.jpg";
    r.Tokens = 77;
    r.RankAbbrev = "HM";
    r.RankName = "High Mortal";
    r.Statistic = 5;
    r.CaptionsSent = 12;
    r.CaptionsWon = 3;
    r.Registered = 45000.25;
    r.LastLogged = 46000.75;
    r.ServerBias = -60;
    // Three four-byte numbers. The layout table looks for the first at 286 and the third at 294,
    // which fixes both ends of the run.
    r.Unused = { 1, 2, 3 };
    r.UnusedText = "x";
    r.WelcomeText = "Welcome!";
    return r;
}

// Its texts are shorter than their fields, so the number behind each one lands at its offset only
// if the padding is written too. The rank name at 547, for instance, takes 21 bytes and puts the
// next byte at 568.
TFullUserRecord SampleFullRecord()
{
    TFullUserRecord r;
    r.UserId = 9;
    r.AccountKind = akAdministrator;
    r.UserName = "bob";
    r.FullName = "Bob B";
    r.ContactInfo = "bob@h";
    r.About = "about bob";
    r.PhotoUrl = "http://h/b.jpg";
    r.Tokens = 1500;
    r.Points = 33;
    r.RankIndex = 5;
    r.RankAbbrev = "HERO";
    r.RankName = "Hero!";
    r.Online = 1;
    r.Statistic = 8;
    r.CaptionsSent = 100;
    r.CaptionsWon = 40;
    r.Registered = 40000.5;
    r.LastLogged = 46001.5;
    r.Flag = 1;
    r.TimeBias = 120;
    return r;
}

TRoomRecord SampleRoom()
{
    TRoomRecord r;
    r.RoomId = 3;
    r.Name = "Attic";
    r.Description = "Dusty";
    r.MaxUsers = 12;
    // Marks the first byte of one reserved run, and 0xBB below marks the last byte of the other.
    // They must appear at 314 and 343, the latter being the final byte of the 344, so reserved
    // bytes have to be carried through and not zeroed.
    r.Reserved1[0] = 0xAA;
    // The top bit is set on purpose: the record must keep the byte as it is, although
    // PublicityText ignores that bit when it looks up the text.
    r.Publicity = 0x81;
    r.Cleanness = 1;
    r.Reserved2[3] = 0xBB;
    return r;
}

// Sets the one-byte fields to non-zero values, because a field left at zero could not be told from
// padding. The phase is 3 on the wire, which also separates this state from the default one in the
// rooms list.
TRoomState SampleState()
{
    TRoomState s;
    s.Phase = gpVoting;
    s.UserCount = 4;
    s.Reserved1 = 6;
    s.PictureUrl = "http://h/pic.png";
    s.FinalRoundText = "Use a rhyme";
    s.Reserved2 = 7;
    s.RoundId = 991;
    s.RoundIndex = 2;
    s.NewGame = 1;
    s.TimeLeft = 30000;
    s.RoundFlag = 1;
    s.CaptionSent = 1;
    s.VotedAuthor = "carol";
    return s;
}

// Fixes the round, the author's number and the rate, so that a case varies just the author, the
// text and the votes. 125.5 is exact in a float and survives the round trip unchanged.
TCaptionRecord Caption(const std::string& author, const std::string& text, int32_t votes = 0)
{
    TCaptionRecord c;
    c.RoundId = 991;
    c.AuthorId = 21;
    c.AuthorName = author;
    c.Votes = votes;
    c.Rate = 125.5f;
    c.Text = text;
    return c;
}

TRoomUser SampleRoomUser()
{
    TRoomUser u;
    u.UserId = 21;
    u.UserName = "carol";
    u.Tokens = 60;
    u.Points = 14;
    u.RankIndex = 2;
    u.RankAbbrev = "HM";
    u.AccountKind = akMember;
    u.Status = 1;
    return u;
}

// A short text takes one byte more than its longest content. In the logon request the kind is at
// 0, the 20-character name at 1 and the 16-character password at 1 + 21 = 22, which gives 22 + 17
// = 39 bytes. Chat, caption and winner end in a four-byte length, the text and a closing zero:
// chat has its length at 42, its text at 46 and, after "hello", the zero at 51, so 52 bytes. Lists
// start with two numbers, the count being the second, so elements begin at 8.
std::vector<LayoutCase> Layouts()
{
    // The empty text must still occupy its whole field: a zero length byte at 445, then padding up
    // to the last number at 462. That number is negative to check that the sign survives.
    const TProfileUpdate profile { 9, "bob", "Bob B", "bob@h", "about", "old", "", -120 };
    // The text has 12 characters and starts at 65, which puts the closing zero at 77 and the size
    // at 78. The three flags alternate, so a shift by one byte shows.
    const TRoundWinner winner { "dave", 1, 0, 1, "erin", "A witty line" };
    return {
        Layout("LogonRequest", TLogonRequest { akGuest, "alice", "secret" }, 39,
            { { 0, Byte(2) }, { 1, Short("alice") }, { 22, Short("secret") } }),
        Layout("RequestText", TRequestText { "whoever" }, 129, { { 0, Short("whoever") } }),
        Layout("NoticeText", TNoticeText { "Bad password" }, 13, { { 0, Short("Bad password") } }),
        Layout("Chat", TChatPayload { "alice", "bob", "hello" }, 47 + 5,
            { { 0, Short("alice") }, { 21, Short("bob") }, { 42, I32(5) }, { 46, Bytes { 'h', 'e' } },
                { 51, Byte(0) } }),
        Layout("Caption", Caption("carol", "funny", 3), 46 + 5,
            { { 0, I32(0) }, { 4, I32(991) }, { 8, I32(21) }, { 12, Short("carol") }, { 33, I32(3) },
                { 41, I32(5) }, { 45, Bytes { 'f', 'u', 'n', 'n', 'y', 0 } } }),
        Layout("ProfileUpdate", profile, 466,
            { { 0, I32(9) }, { 4, Short("bob") }, { 25, Short("Bob B") }, { 90, Short("bob@h") },
                { 187, Short("about") }, { 428, Short("old") }, { 445, Byte(0) }, { 462, I32(-120) } }),
        Layout("LogonReply", SampleLogonReply(), 427 + 9,
            { { 0, I32(4711) }, { 4, Byte(2) }, { 5, Short("alice") }, { 26, Short("Alice Liddell") },
                { 91, Short("http://h/p.jpg") }, { 220, I32(77) }, { 224, Short("HM") },
                { 233, Short("High Mortal") }, { 254, I32(5) }, { 258, I32(12) }, { 262, I32(3) },
                { 266, F64(45000.25) }, { 274, F64(46000.75) }, { 282, I32(-60) }, { 286, I32(1) },
                { 294, I32(3) }, { 298, Short("x") }, { 427, Short("Welcome!") } }),
        Layout("RoomUser", SampleRoomUser(), 49,
            { { 0, I32(21) }, { 4, Short("carol") }, { 25, I32(60) }, { 29, I32(14) }, { 33, I32(2) },
                { 37, Short("HM") }, { 46, Bytes { 1, 0, 1 } } }),
        Layout("FullUserRecord", SampleFullRecord(), 602,
            { { 0, I32(9) }, { 4, Byte(3) }, { 5, Short("bob") }, { 26, Short("Bob B") },
                { 91, Short("bob@h") }, { 188, Short("about bob") }, { 429, Short("http://h/b.jpg") },
                { 526, I32(1500) }, { 530, I32(33) }, { 534, I32(5) }, { 538, Short("HERO") },
                { 547, Short("Hero!") }, { 568, Byte(1) }, { 569, I32(8) }, { 573, I32(100) },
                { 577, I32(40) }, { 581, F64(40000.5) }, { 589, F64(46001.5) }, { 597, Byte(1) },
                { 598, I32(120) } }),
        Layout("RoomRecord", SampleRoom(), 344,
            { { 0, I32(3) }, { 4, Short("Attic") }, { 69, Short("Dusty") }, { 310, I32(12) },
                { 314, Byte(0xAA) }, { 338, Bytes { 0x81, 1 } }, { 343, Byte(0xBB) } }),
        Layout("RoomState", SampleState(), 300,
            { { 0, Byte(3) }, { 1, I32(4) }, { 5, I32(6) }, { 9, Short("http://h/pic.png") },
                { 138, Short("Use a rhyme") }, { 267, I32(7) }, { 271, I32(991) }, { 275, Bytes { 2, 1 } },
                { 277, I32(30000) }, { 281, Bytes { 1, 1 } }, { 283, Short("carol") } }),
        Layout("RoundWinner", winner, 65 + 12 + 1,
            { { 0, Short("dave") }, { 33, Bytes { 1, 0, 1 } }, { 36, Short("erin") }, { 61, I32(12) },
                { 65, Bytes { 'A', ' ' } }, { 77, Byte(0) } }),
        Layout("IpReply", TIpReply { 21, "carol", "10.0.0.7" }, 28 + 9,
            { { 0, I32(21) }, { 5, Short("carol") }, { 28, Short("10.0.0.7") } }),
        Layout("WhereIsReply", TWhereIsReply { 21, "carol", 1, "Attic" }, 28 + 6,
            { { 0, I32(21) }, { 5, Short("carol") }, { 26, Byte(1) }, { 28, Short("Attic") } }),
        Layout("UsersList", TUsersList { 0, { SampleRoomUser(), SampleRoomUser() } }, 8 + 2 * 49,
            { { 4, I32(2) }, { 8, I32(21) }, { 57, I32(21) } }),
        Layout("RoomsList", TRoomsList { 0, { { SampleRoom(), SampleState() }, { SampleRoom(), {} } } },
            8 + 2 * 344 + 2 * 300,
            // Both room records first, then both states.
            { { 4, I32(2) }, { 8, I32(3) }, { 352, I32(3) }, { 696, Byte(3) }, { 996, Byte(0) } }),
    };
}

class RecordLayouts : public ::testing::TestWithParam<LayoutCase> { };

// Checks size, offsets and reading separately, because a round trip alone would also pass if
// writer and reader shared the same wrong layout.
TEST_P(RecordLayouts, FixedOffsetsAndRoundTrip)
{
    const LayoutCase& c = GetParam();
    ASSERT_EQ(c.bytes.size(), c.size);
    for (const Field& f : c.fields) {
        // Stops the test here if an entry reaches past the record, since the slice built next
        // would otherwise use iterators beyond the end.
        ASSERT_LE(f.offset + f.expected.size(), c.bytes.size()) << "offset " << f.offset;
        EXPECT_EQ(
            Bytes(c.bytes.begin() + f.offset, c.bytes.begin() + f.offset + f.expected.size()), f.expected)
            << "at offset " << f.offset;
    }
    EXPECT_TRUE(c.readsBack(c.bytes));
}

// The case name becomes part of the test name. GoogleTest takes only letters, digits and
// underscores there and needs the names to be unique within the suite.
INSTANTIATE_TEST_SUITE_P(Protocol, RecordLayouts, ::testing::ValuesIn(Layouts()),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ShortText, CutOnWriteZeroPaddedAndClampedOnRead)
{
    // A 25-character name goes out as its first 20; a 20-character password as its first 16.
    const auto bytes = WriteRecord(TLogonRequest { akMember, std::string(25, 'n'), std::string(20, 'p') });
    // Overlong texts must not move anything: the record keeps its 39 bytes and the password's
    // length byte stays at 22.
    ASSERT_EQ(bytes.size(), 39u);
    EXPECT_EQ(bytes[1], 20);
    EXPECT_EQ(bytes[22], 16);
    const auto back = ReadRecord<TLogonRequest>(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->UserName, std::string(20, 'n'));
    EXPECT_EQ(back->Password, std::string(16, 'p'));

    // Unused bytes of a field are zero.
    const auto room = WriteRecord(TRequestText { "ab" });
    // The length byte and the two characters fill the first three of 129 bytes, which leaves 126
    // that must be zero.
    EXPECT_EQ(Bytes(room.begin() + 3, room.end()), Bytes(126, 0));

    // Exactly the length byte's count is taken, bytes beyond it are ignored, and a length above the
    // field size stops at the field.
    Bytes raw(129, 'z');
    raw[0] = 3;
    EXPECT_EQ(ReadRecord<TRequestText>(raw)->Text, "zzz");
    raw[0] = 200;
    EXPECT_EQ(ReadRecord<TRequestText>(raw)->Text, std::string(128, 'z'));

    // A text that ends the payload stops at the last byte present.
    Bytes notice = Short("truncated");
    // Keeps the length byte, which still says 9, and four characters. The reader must go by the
    // bytes present and not by the count.
    notice.resize(5);
    EXPECT_EQ(ReadRecord<TNoticeText>(notice)->Text, "trun");
}

// Records of uneven size stand one behind another, so an error in one text length would shift the
// records after it. The empty text checks that a record of 46 bytes is still complete, and 300
// characters need a length wider than one byte.
TEST(CaptionList, TextsOfZeroFiveAndThreeHundredBytes)
{
    const TCaptionList list { 0,
        { Caption("a", ""), Caption("b", "12345"), Caption("c", std::string(300, 'x')) } };
    const auto bytes = WriteRecord(list);
    ASSERT_EQ(bytes.size(), 8u + 46 + 51 + 346);
    // The second record starts 46 bytes after the first, the third 97 bytes after it.
    EXPECT_EQ(Bytes(bytes.begin() + 8 + 46 + 12, bytes.begin() + 8 + 46 + 14), Short("b"));
    // The first record takes 46 bytes and the second 46 + 5 = 51, hence 97. The author's name
    // starts 12 bytes into a record, and two bytes hold its length and its single letter.
    EXPECT_EQ(Bytes(bytes.begin() + 8 + 97 + 12, bytes.begin() + 8 + 97 + 14), Short("c"));

    // Repeats the read through a frame, where the payload length of 8 + 46 + 51 + 346 = 451 bytes
    // has to survive as well.
    const TOruCommand frame = MakeFrame(scVotingCaptions, {}, bytes, 0);
    ASSERT_EQ(frame.PayloadLength(), bytes.size());
    const auto back = ReadRecord<TCaptionList>(frame);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, list);
    // Turns the records into caption objects. The stamp is handed in beside the record, so it has
    // to be checked separately from the fields that came over the wire.
    std::vector<TOruCaption> captions;
    for (const auto& record : back->Captions)
        captions.emplace_back(record, 46000.5);
    EXPECT_EQ(captions[2].Text().size(), 300u);
    EXPECT_EQ(captions[1].Author(), "b");
    EXPECT_EQ(captions[1].RoundId(), 991);
    EXPECT_EQ(captions[1].Stamp(), 46000.5);
    EXPECT_EQ(captions[0].Reserved(), 0);
}

TEST(CaptionRecord, WritingRate)
{
    // An empty text has no characters to divide the time by, so the rate is defined as zero.
    EXPECT_EQ(WritingRate(5000, 0), 0.0f);
    // 5000 spread over 8 characters gives 625.
    EXPECT_EQ(WritingRate(5000, 8), 625.0f);
}

// The lookups drop the top bit before they search, so 0x81 is read as 1 and 0x82 as 2. Numbers
// outside a table give an empty text and not an access past its end, as phases 0 and 6 show.
TEST(Codes, TextTablesMaskAndBound)
{
    EXPECT_EQ(PublicityText(0x81), "Members Only");
    EXPECT_EQ(CleannessText(0), "Dirty");
    EXPECT_EQ(PhaseText(0x82), "picture");
    EXPECT_EQ(PhaseText(0), "");
    EXPECT_EQ(PhaseText(6), "");
    EXPECT_EQ(PublicityText(2), "");
    EXPECT_EQ(
        std::string(HelpLines[11]), "Replaces \"/me\" with your user name and tells the room your message.");
    EXPECT_EQ(std::string(HelpLines.back()), "Exit from ORU.");
    EXPECT_EQ(std::string(AdminHelpLines.back()), "/bootall");
    // 0x98 without its top bit is 24. The next two lines show that 24 has a different name in each
    // direction, so a code means nothing until the direction is known.
    EXPECT_EQ(DispatchCode(0x98), scResultCaptions);
    EXPECT_EQ(ScCodeName(24), "scResultCaptions");
    EXPECT_EQ(CsCodeName(24), "csUptime");
}

// One lookup: who asks, with or without a rank table, and the whole rank expected back, index and
// both texts.
struct RankCase {
    uint8_t kind;
    bool withTable;
    int32_t tokens;
    TRank expected;
};
// The kind is cast to int because a uint8_t would be streamed as a character.
void PrintTo(const RankCase& c, std::ostream* os)
{
    *os << "kind " << int(c.kind) << (c.withTable ? " table " : " no table ") << c.tokens << " tokens";
}

class RankForCases : public ::testing::TestWithParam<RankCase> { };

TEST_P(RankForCases, RankFromTokens)
{
    const RankCase& c = GetParam();
    // Static, so the table is built once for the whole suite and outlives the user object that
    // receives its address.
    static const TRankTable table = LadderRankTable();
    TORUUserInfo user(c.withTable ? &table : nullptr);
    // A new user object is a member already, so other kinds have to be brought in through a logon
    // reply.
    if (c.kind != akMember) {
        TLogonReply reply;
        reply.AccountKind = c.kind;
        user.ReadLogonReply(reply);
    }
    EXPECT_EQ(user.RankFor(c.tokens), c.expected);
}

// The cases sit on both sides of the steps: 19 tokens are still rank 0 and 20 are rank 1, 999 are
// rank 3 and 1000 are rank 4. Negative tokens or a missing table give index -1 with empty texts. A
// guest gets the same index with a fixed text, whatever 500 tokens would earn, while an
// administrator is ranked by the ladder.
INSTANTIATE_TEST_SUITE_P(Protocol, RankForCases,
    ::testing::Values(RankCase { akMember, true, 0, { 0, "N", "Newbie" } },
        RankCase { akMember, true, 19, { 0, "N", "Newbie" } },
        RankCase { akMember, true, 20, { 1, "M", "Mortal" } },
        RankCase { akMember, true, 50, { 2, "HM", "High Mortal" } },
        RankCase { akMember, true, 999, { 3, "A", "Avatar" } },
        RankCase { akMember, true, 20000, { 5, "HERO", "Hero!" } },
        RankCase { akMember, true, -1, { -1, "", "" } }, RankCase { akMember, false, 500, { -1, "", "" } },
        RankCase { akGuest, true, 500, { -1, "Freeloader", "Freeloader" } },
        RankCase { akAdministrator, true, 1000, { 4, "HA", "High Avatar" } }));

TEST(UserInfo, ResetAndUpdateRank)
{
    const TRankTable table = LadderRankTable();
    TORUUserInfo user(&table);
    // These are the values of a user nobody has logged on as. The next test relies on them to show
    // that a rejected reply left the object alone.
    EXPECT_EQ(user.UserId(), -1);
    EXPECT_EQ(user.UserName(), "none");
    EXPECT_EQ(user.AccountKind(), akMember);
    EXPECT_EQ(user.RankIndex(), 0);
    // UpdateRank answers whether the rank changed. Going from 0 to 60 tokens crosses the step at
    // 50 and gives true; falling to 55 stays above that step and gives false.
    user.SetTokens(60);
    EXPECT_TRUE(user.UpdateRank());
    EXPECT_EQ(user.RankName(), "High Mortal");
    user.SetTokens(55);
    EXPECT_FALSE(user.UpdateRank());
}

TEST(UserInfo, LogonReplyFillsRecordOnlyForCodeTwo)
{
    // Has no rank table, so a rank name found after the reply can come from nowhere but the reply
    // itself.
    TORUUserInfo user;
    // The logon reply carries no points, so the value set here must still stand after the read.
    user.SetPoints(0);
    const auto payload = WriteRecord(SampleLogonReply());
    // Low bits 2, but only the exact code byte counts.
    EXPECT_FALSE(user.ReadLogonReply(MakeFrame(0x82, {}, payload, 0)));
    EXPECT_EQ(user.UserId(), -1);

    // Kept in a variable because the end of the test swaps its payload and sends it through the
    // parser again.
    TOruCommand frame = MakeFrame(scLogonReply, {}, payload, 0);
    ASSERT_TRUE(user.ReadLogonReply(frame));
    EXPECT_EQ(user.UserId(), 4711);
    EXPECT_EQ(user.AccountKind(), akGuest);
    EXPECT_EQ(user.RankName(), "High Mortal"); // as the server sent it, not recomputed
    EXPECT_EQ(user.CaptionsWon(), 3);
    EXPECT_EQ(user.LastLogged(), 46000.75);
    EXPECT_EQ(user.Points(), 0);
    EXPECT_EQ(user.Online(), 0);

    // The same user data must come out in both record shapes, the short one for a room's list and
    // the full one, including the rank text taken from the reply.
    const TRoomUser entry = user.ToRoomUser();
    EXPECT_EQ(entry.UserName, "alice");
    EXPECT_EQ(entry.Tokens, 77);
    const TFullUserRecord full = user.ToFullRecord();
    EXPECT_EQ(full.PhotoUrl, "http://h/p.jpg");
    EXPECT_EQ(full.RankAbbrev, "HM");
    EXPECT_EQ(WriteRecord(full).size(), TFullUserRecord::Size);

    // A reply too short for its record changes nothing.
    TORUUserInfo other;
    // The code is still right, so the length alone must cause the refusal: 100 bytes are far below
    // the 428 a logon reply needs. The bytes are non-zero, so a partial read would show in the
    // name.
    frame.SetPayloadBytes(Bytes(100, 1));
    EXPECT_FALSE(other.ReadLogonReply(frame));
    EXPECT_EQ(other.UserName(), "none");
}

// Every payload a receiver parses, valid, with its parser: each shorter cut must fail, the whole must
// pass. Lying counts and lengths are in the second table.
struct ParseCase {
    const char* name;
    Bytes valid;
    size_t shortest; // the first length that parses
    std::function<bool(const Bytes&)> parses;
};
void PrintTo(const ParseCase& c, std::ostream* os)
{
    *os << c.name;
}

// Asks only whether the bytes parse. Whether the values are right is left to the layout cases.
template <class T> ParseCase Parse(const char* name, const T& record, size_t shortest)
{
    return { name, WriteRecord(record), shortest,
        [](const Bytes& b) { return ReadRecord<T>(b).has_value(); } };
}

// The shortest length depends on how a record ends. A closing text with a length byte may be cut
// down to that byte, so the logon reply needs 427 + 1 = 428. Chat needs 46 + 5 = 51, since its
// reader does without the closing zero, and the winner 65 + 4 = 69 for the same reason. A caption
// must have its zero: 45 + 5 + 1 = 51, the whole record. Lists need everything: 8 + 344 + 300 =
// 652 for one room.
std::vector<ParseCase> ParseCases()
{
    return {
        Parse("scLogonReply", SampleLogonReply(), 428),
        Parse("scServerText", TNoticeText { "Bad password" }, 1),
        Parse("scRoomsList", TRoomsList { 0, { { SampleRoom(), SampleState() } } }, 652),
        Parse("scUserJoined", SampleRoomUser(), 49),
        Parse("scUsersList", TUsersList { 0, { SampleRoomUser() } }, 57),
        Parse("scUserInfo", SampleFullRecord(), 602),
        Parse("scIpReply", TIpReply { 1, "carol", "10.0.0.7" }, 29),
        Parse("scWhereIsReply", TWhereIsReply { 1, "carol", 1, "Attic" }, 29),
        Parse("scChat", TChatPayload { "a", "b", "hello" }, 51),
        Parse("scRoomState", SampleState(), 300),
        Parse("scVotingCaptions", TCaptionList { 0, { Caption("a", "xy"), Caption("b", "") } }, 102),
        Parse("scRoundWinner", TRoundWinner { "dave", 0, 1, 0, "", "line" }, 69),
        Parse("csLogon", TLogonRequest { akMember, "a", "b" }, 39),
        Parse("csWhois", TRequestText { "a" }, 129),
        Parse("csCaption", Caption("a", "hello"), 51),
        Parse("csProfile", TProfileUpdate { 1, "a", "", "", "", "", "", 0 }, 466),
    };
}

class TruncatedPayloads : public ::testing::TestWithParam<ParseCase> { };

TEST_P(TruncatedPayloads, EveryCutShorterThanTheRecordFails)
{
    const ParseCase& c = GetParam();
    // Comes first because failing cuts prove nothing if the whole payload does not parse either.
    ASSERT_TRUE(c.parses(c.valid));
    // Starts at zero, so the empty payload is tried too.
    for (size_t n = 0; n < c.shortest; ++n)
        EXPECT_FALSE(c.parses(Bytes(c.valid.begin(), c.valid.begin() + n))) << "cut to " << n;
    // Fixes the limit from the other side. A number set too low in the table would get through the
    // loop, but it fails here.
    EXPECT_TRUE(c.parses(Bytes(c.valid.begin(), c.valid.begin() + c.shortest)));
}

INSTANTIATE_TEST_SUITE_P(Protocol, TruncatedPayloads, ::testing::ValuesIn(ParseCases()),
    [](const auto& info) { return std::string(info.param.name); });

// Payloads whose counts or embedded lengths point past the end.
template <class T> std::function<bool(const Bytes&)> Parser()
{
    // Needs no capture: the template argument alone decides how the damaged bytes are read.
    return [](const Bytes& b) { return ReadRecord<T>(b).has_value(); };
}

// Takes its bytes by value, so the caller's good payload stays intact and can be patched again for
// the next case. The offset is not checked here and must leave four bytes before the end.
Bytes Patched(Bytes b, size_t offset, int32_t v)
{
    std::memcpy(b.data() + offset, &v, 4);
    return b;
}

struct LyingCase {
    const char* name;
    Bytes payload;
    std::function<bool(const Bytes&)> parses;
};
void PrintTo(const LyingCase& c, std::ostream* os)
{
    *os << c.name;
}

// Each payload is well formed except for one number. The count of a list is at 4, the length in
// the first caption at 8 + 41, in chat at 42 and in the winner at 61. The captions hold "xy", so a
// length of 3 is the smallest that overruns, since the closing zero is required. The winner holds
// "line" and can do without its zero, so 5 would still fit in the 70 bytes and 6 is the first that
// fails.
std::vector<LyingCase> LyingCases()
{
    // The count of 0x7FFFFFFF would overflow 32 bits when multiplied by the 49 bytes of a user, so
    // a reader must not compare sizes in that width.
    const Bytes users = WriteRecord(TUsersList { 0, { SampleRoomUser() } });
    const Bytes rooms = WriteRecord(TRoomsList { 0, { { SampleRoom(), SampleState() } } });
    const Bytes captions = WriteRecord(TCaptionList { 0, { Caption("a", "xy") } });
    const Bytes chat = WriteRecord(TChatPayload { "a", "b", "hello" });
    const Bytes winner = WriteRecord(TRoundWinner { "w", 0, 0, 0, "", "line" });
    return {
        { "users count one too many", Patched(users, 4, 2), Parser<TUsersList>() },
        { "users count huge", Patched(users, 4, 0x7FFFFFFF), Parser<TUsersList>() },
        { "users count negative", Patched(users, 4, -1), Parser<TUsersList>() },
        { "rooms count one too many", Patched(rooms, 4, 2), Parser<TRoomsList>() },
        { "rooms count negative", Patched(rooms, 4, INT32_MIN), Parser<TRoomsList>() },
        { "captions count huge", Patched(captions, 4, 1000000), Parser<TCaptionList>() },
        { "caption length past end", Patched(captions, 8 + 41, 3), Parser<TCaptionList>() },
        { "caption length negative", Patched(captions, 8 + 41, -2), Parser<TCaptionList>() },
        { "caption length huge", Patched(captions, 8 + 41, 0x7FFFFFFF), Parser<TCaptionList>() },
        { "chat length past end", Patched(chat, 42, 100), Parser<TChatPayload>() },
        { "chat length negative", Patched(chat, 42, -5), Parser<TChatPayload>() },
        { "winner length past end", Patched(winner, 61, 6), Parser<TRoundWinner>() },
        { "winner length negative", Patched(winner, 61, -1), Parser<TRoundWinner>() },
    };
}

class LyingPayloads : public ::testing::TestWithParam<LyingCase> { };

// The reader has to answer with an empty result; an exception would fail the test as well.
TEST_P(LyingPayloads, FailCleanly)
{
    EXPECT_FALSE(GetParam().parses(GetParam().payload));
}

// The case names contain spaces, which GoogleTest does not accept in a test name: "users count
// huge" becomes "users_count_huge".
INSTANTIATE_TEST_SUITE_P(Protocol, LyingPayloads, ::testing::ValuesIn(LyingCases()), [](const auto& info) {
    std::string n = info.param.name;
    for (char& ch : n)
        if (ch == ' ')
            ch = '_';
    return n;
});

TEST(Command, PayloadBytesNeverExceedWhatIsHeld)
{
    // A header naming more payload than the command holds must not let a reader run past the bytes.
    TOruCommandHeader h;
    // Exactly the size of the full user record read below, so a reader that believed the header
    // would find the length sufficient.
    h.PayloadLength = 602;
    TOruCommand c;
    c.SetHeader(h, false);
    EXPECT_EQ(c.PayloadBytes().size(), 0u);
    EXPECT_FALSE(ReadRecord<TFullUserRecord>(c));
    // One byte over the limit is refused as a whole, and the next line shows that the refusal
    // leaves the length in the header as it was.
    EXPECT_FALSE(c.SetPayloadBytes(Bytes(MaxPayloadLength + 1)));
    EXPECT_EQ(c.PayloadLength(), 602);
}

// The text gives way, not the frame: the fixed fields and the closing zero keep their room, and
// what remains of 70000 characters fills the payload exactly to its limit.
TEST(Records, OverlongTextsStillFitAFrame)
{
    const auto chat = WriteRecord(TChatPayload { "a", "", std::string(70000, 'x') });
    EXPECT_EQ(chat.size(), MaxPayloadLength);
    const auto caption = WriteRecord(Caption("a", std::string(70000, 'x')));
    EXPECT_EQ(caption.size(), MaxPayloadLength);
}

// Changes one field of a record, counted in the order of its field list: a number goes up by one, a text
// and a byte run change, a list grows by one element. Nested records count their own fields.
class TFieldChanger {
public:
    // Good for a single walk, because the count goes on rising. The caller makes a new one for
    // each target.
    explicit TFieldChanger(size_t target)
        : FTarget(target)
    {
    }
    // After a walk this is the number of fields in the record, whether or not the target was among
    // them.
    size_t Seen() const { return FSeen; }
    bool ChangedSecret() const { return FSecret; }

    // Also takes arrays of numbers, where raising the first element is change enough. The cast
    // brings the sum back to a narrow type; a byte of 255 becomes 0, which still counts as a
    // change.
    template <class N> void Num(const char*, N& v)
    {
        if (Hit()) {
            if constexpr (std::is_arithmetic_v<N>)
                v = static_cast<N>(v + 1);
            else
                v[0] += 1;
        }
    }
    void Short(const char*, std::string& text, size_t) { Change(text); }
    void Secret(const char*, std::string& text, size_t)
    {
        // Both replacements are a single character, so they are not cut by the field, and the
        // second is there for a text that is already "q". The flag tells the caller to expect an
        // unchanged print.
        if (Hit()) {
            text = text == "q" ? "r" : "q";
            FSecret = true;
        }
    }
    void Trailing(const char*, std::string& text) { Change(text); }
    void Long(const char*, std::string& text, size_t, TTextEnd) { Change(text); }
    // Padding holds no value, so it is not counted as a field.
    void Pad(size_t) { }
    template <size_t N> void Raw(const char*, std::array<uint8_t, N>& bytes)
    {
        // An exclusive or with a non-zero value changes any byte: 0xAA becomes 0xF0.
        if (Hit())
            bytes[0] ^= 0x5A;
    }
    // Passes itself on, so the fields of the nested record continue the same count and the record
    // as such takes no number.
    template <class T> void Record(const char*, T& record) { T::Fields(record, *this); }
    template <class T> void List(const char*, std::vector<T>& items, size_t)
    {
        // Counts the list as one field and does not walk its elements; those have cases of their
        // own.
        if (Hit())
            items.emplace_back();
    }
    template <class T, class A, class B> void Runs(const char*, std::vector<T>& items, A T::*, B T::*, size_t)
    {
        // A list stored as two runs still grows by one whole element, so the member pointers are
        // not needed here.
        if (Hit())
            items.emplace_back();
    }

private:
    // Counts on every call, hit or not, which is what makes Seen complete. With a target of 2 the
    // third call alone gives true.
    bool Hit() { return FSeen++ == FTarget; }
    void Change(std::string& text)
    {
        if (Hit())
            text = text == "q" ? "r" : "q";
    }

    size_t FTarget;
    size_t FSeen = 0;
    bool FSecret = false;
};

template <class T> std::string Printed(const T& record)
{
    std::ostringstream os;
    os << record;
    return os.str();
}

// One record type with a sample: every field of its one field list, changed in turn, goes out in the
// bytes, comes back by the read and shows in the print; a secret field never shows its text.
struct FieldListCase {
    const char* name;
    std::function<void()> check;
};
void PrintTo(const FieldListCase& c, std::ostream* os)
{
    *os << c.name;
}

// Nothing is checked while the table is built; the work sits in the returned function, which holds
// its own copy of the sample.
template <class T> FieldListCase FieldList(const char* name, const T& sample)
{
    return { name, [sample] {
                // Writes, reads and writes again, and hands back the first bytes so that the
                // caller can compare them with those of the sample.
                const auto roundTrip = [](const T& record) {
                    const auto bytes = WriteRecord(record);
                    const auto back = ReadRecord<T>(bytes);
                    EXPECT_TRUE(back.has_value());
                    if (back) {
                        EXPECT_EQ(*back, record);
                        EXPECT_EQ(Printed(*back), Printed(record));
                        EXPECT_EQ(WriteRecord(*back), bytes);
                    }
                    return bytes;
                };
                const auto sampleBytes = roundTrip(sample);
                const std::string samplePrint = Printed(sample);
                // The samples with passwords use texts that contain this word, so finding it in
                // the print means that a password was shown.
                EXPECT_EQ(samplePrint.find("Secret"), std::string::npos) << samplePrint;
                size_t fields = 0;
                // The number of fields is not known before a walk has been made. With three fields
                // the targets 0 to 2 are checked, and target 3 changes nothing and ends the loop.
                for (size_t target = 0;; ++target) {
                    // Starts from the sample again, so exactly one field differs from it.
                    T changed = sample;
                    TFieldChanger changer(target);
                    T::Fields(changed, changer);
                    fields = changer.Seen();
                    if (target >= fields)
                        break;
                    SCOPED_TRACE("field " + std::to_string(target) + " of " + samplePrint);
                    // A field that the writer left out would give the same bytes as before.
                    EXPECT_NE(roundTrip(changed), sampleBytes);
                    if (changer.ChangedSecret()) {
                        // The print stays the same although a password of eight characters became
                        // one of a single character, so not even its length is shown.
                        EXPECT_EQ(Printed(changed), samplePrint);
                    } else {
                        EXPECT_NE(Printed(changed), samplePrint);
                    }
                }
                // An empty field list would leave the loop at once and pass without having checked
                // anything.
                EXPECT_GT(fields, 0u);
            } };
}

std::vector<FieldListCase> FieldListCases()
{
    TCaptionRecord caption = Caption("carol", "funny", 3);
    // Set here because the Caption helper leaves it alone; a non-zero start makes the reserved
    // number visible in the round trip of the sample. The lists below start with 7 for the same
    // reason.
    caption.Reserved = 5;
    return {
        FieldList("LogonRequest", TLogonRequest { akGuest, "alice", "Secret-1" }),
        FieldList("RequestText", TRequestText { "whoever" }),
        FieldList("NoticeText", TNoticeText { "Bad password" }),
        FieldList("Chat", TChatPayload { "alice", "bob", "hello" }),
        FieldList("Caption", caption),
        FieldList("ProfileUpdate",
            TProfileUpdate { 9, "bob", "Bob B", "bob@h", "about", "Secret-1", "Secret-2", -120 }),
        FieldList("LogonReply", SampleLogonReply()),
        FieldList("RoomUser", SampleRoomUser()),
        FieldList("FullUserRecord", SampleFullRecord()),
        FieldList("RoomRecord", SampleRoom()),
        FieldList("RoomState", SampleState()),
        FieldList("RoundWinner", TRoundWinner { "dave", 1, 0, 1, "erin", "A witty line" }),
        FieldList("IpReply", TIpReply { 21, "carol", "10.0.0.7" }),
        FieldList("WhereIsReply", TWhereIsReply { 21, "carol", 1, "Attic" }),
        FieldList("ListedRoom", TListedRoom { SampleRoom(), SampleState() }),
        FieldList("UsersList", TUsersList { 7, { SampleRoomUser(), SampleRoomUser() } }),
        FieldList("RoomsList", TRoomsList { 7, { { SampleRoom(), SampleState() }, { SampleRoom(), {} } } }),
        FieldList("CaptionList", TCaptionList { 7, { caption, Caption("dave", "") } }),
    };
}

class RecordFieldLists : public ::testing::TestWithParam<FieldListCase> { };

TEST_P(RecordFieldLists, EveryFieldIsWrittenReadAndPrinted)
{
    GetParam().check();
}

INSTANTIATE_TEST_SUITE_P(Protocol, RecordFieldLists, ::testing::ValuesIn(FieldListCases()),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Codes, EachCodeHasOneNameInItsDirection)
{
    // Generic, so it takes both tables and their lookup functions. It checks two directions: each
    // listed code leads to its name, and each code that is not listed leads to "?".
    const auto check = [](const auto& names, auto lookup, std::string_view prefix) {
        std::set<uint8_t> codes;
        for (const TCodeName& entry : names) {
            EXPECT_TRUE(codes.insert(entry.Code).second) << "code " << int(entry.Code) << " listed twice";
            EXPECT_TRUE(entry.Name.starts_with(prefix)) << entry.Name;
            EXPECT_EQ(lookup(entry.Code), entry.Name);
            // The top bit is dropped when a code is dispatched, so a listed code that used it
            // could not be reached.
            EXPECT_EQ(entry.Code & 0x80, 0) << entry.Name;
        }
        // Counts in an int because a uint8_t wraps from 255 to 0 and would not end the loop.
        for (int code = 0; code < 256; ++code)
            if (!codes.contains(static_cast<uint8_t>(code))) {
                EXPECT_EQ(lookup(static_cast<uint8_t>(code)), "?") << code;
            }
    };
    check(CsCodeNames, CsCodeName, "cs");
    check(ScCodeNames, ScCodeName, "sc");
    EXPECT_EQ(CsCodeName(csUnban), "csUnban");
    EXPECT_EQ(ScCodeName(scCode26), "scCode26");
}

} // namespace
