/*
 * Drives the stored round history twice over: first TRoundHistory by itself on a temporary folder,
 * then the recorder and the standings notice of a client in a session. The direct tests add rounds
 * and read them back through List, Load and Count, and look behind the class with their own SQLite
 * connection or a directory scan. The session tests play rounds as server frames. Recorded rounds
 * must be flushed before a second TRoundHistory opens the same folder to read them, while
 * standings are read from the session's Messages.
 */
#include "engine/RoundHistory.h"
#include "platform/Notice.h"
#include "tests/engine/HttpPeers.h"
#include "tests/engine/SessionFixture.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <set>

using namespace oru;
using namespace oru::test;
namespace fs = std::filesystem;

namespace {

// Collects the notices of the program's log while it lives.
class TNotices {
public:
    TNotices()
    {
        // The sink captures this, so the object must stay in place for as long as the sink is set.
        // The sink that was there before is kept and put back by the destructor, which keeps one
        // test's notices out of the next.
        FPrevious = SetNoticeSink([this](const std::string& text) {
            std::lock_guard lock(FLock);
            FLines.push_back(text);
        });
    }
    ~TNotices() { SetNoticeSink(FPrevious); }
    std::vector<std::string> Lines() const
    {
        // Returns a copy made under the lock, so a caller can walk the lines while another thread
        // still reports notices.
        std::lock_guard lock(FLock);
        return FLines;
    }

private:
    TNoticeSink FPrevious;
    mutable std::mutex FLock;
    std::vector<std::string> FLines;
};

// Builds a round whose fields follow from index, so a test can recognise it after loading: index 1
// gives EndedAt 1790000001, ServerRound 101, RoundIndex 1 and picture p1.png. The tests mostly
// identify rounds by ServerRound, which is 100 + index.
THistoryRound Round(const std::string& room, int index, std::string picture = {})
{
    THistoryRound r;
    r.RoomId = 3;
    r.Room = room;
    r.EndedAt = 1'790'000'000 + index;
    r.ServerRound = 100 + index;
    r.RoundIndex = index % 3;
    r.PictureUrl = "http://127.0.0.1/pictures/p" + std::to_string(index) + ".png";
    r.Picture = std::move(picture);
    r.Captions = { { "ann", "caption of ann " + std::to_string(index), 2 }, { "bob", "bob's", 0 } };
    r.Winner = "ann";
    // Copied once from the first caption. A test that replaces Captions afterwards has to set the
    // winner fields too, as the "Zoo" round does.
    r.WinnerCaption = r.Captions[0].Text;
    r.WinnerVoted = true;
    r.Player = "bob";
    return r;
}

std::vector<std::string> Columns(sqlite3* db, const char* table)
{
    std::vector<std::string> names;
    sqlite3_stmt* s = nullptr;
    const std::string sql = std::string("PRAGMA table_info(") + table + ")";
    // If this fails, s stays null: the step then returns an error instead of a row, the loop is
    // skipped and finalizing null does nothing.
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    while (sqlite3_step(s) == SQLITE_ROW)
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)));
    sqlite3_finalize(s);
    return names;
}

// A set, because a directory is listed in no fixed order. The iterator throws if the history
// subfolder does not exist.
std::set<std::string> PictureFiles(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder / "history"))
        names.insert(entry.path().filename().string());
    return names;
}

// Finds databases that were moved aside for one reason. For kind "locked" a name such as
// history.db.locked-X counts, while history.db.locked-X-wal and -shm do not, so one moved database
// counts once even if its side files moved with it.
std::vector<std::string> Aside(const fs::path& folder, const std::string& kind)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(std::string("history.db.") + kind + "-") && !name.ends_with("-wal")
            && !name.ends_with("-shm"))
            names.push_back(name);
    }
    return names;
}

} // namespace

TEST(RoundHistory, StoresRoundsAndCaptionsInTheDocumentedTablesWithTextsAsTheyCame)
{
    TTempFolder folder;
    TRoundHistory history(folder.Path().string());
    ASSERT_TRUE(history.Open());
    THistoryRound r = Round("Caption Corner", 1);
    // Quotes and SQL in the texts are data, never statements.
    r.Captions.push_back({ "O'Brien", "'); DROP TABLE rounds; --", 1 });
    r.FinalInstruction = "Rhyme with \"cheese\"";
    r.EndedGame = true;
    r.GameWinner = "ann";
    r.Room = "Salle à manger";
    // The second argument is how many rounds to keep, here far above the single one added, so
    // nothing is pruned. The returned id is what Load takes; 0 means the round was not stored.
    const int64_t id = history.Add(r, 1000);
    ASSERT_NE(id, 0);

    sqlite3* db = nullptr;
    // A second connection while history is still open, so it sees just what Add has committed.
    ASSERT_EQ(sqlite3_open((folder / "history.db").c_str(), &db), SQLITE_OK);
    // Compares names and order exactly, so adding, renaming or moving a column in the schema fails
    // here.
    EXPECT_EQ(Columns(db, "rounds"),
        (std::vector<std::string> { "id", "room_id", "room", "ended_at", "server_round", "round_index",
            "picture_url", "picture", "final_instruction", "winner", "winner_caption", "winner_voted",
            "ended_game", "game_winner", "rank_up", "player" }));
    EXPECT_EQ(Columns(db, "captions"),
        (std::vector<std::string> { "round", "position", "author", "text", "votes" }));
    sqlite3_close(db);

    const auto loaded = history.Load(id);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->Room, "Salle à manger");
    // Compares the whole list at once: authors, texts, votes and the order in which the captions
    // were added.
    EXPECT_EQ(loaded->Captions, r.Captions);
    EXPECT_EQ(loaded->FinalInstruction, r.FinalInstruction);
    EXPECT_TRUE(loaded->EndedGame);
    EXPECT_EQ(loaded->GameWinner, "ann");
    EXPECT_EQ(loaded->Winner, "ann");
    EXPECT_EQ(loaded->WinnerCaption, "caption of ann 1");
    EXPECT_EQ(loaded->EndedAt, r.EndedAt);
    EXPECT_EQ(loaded->Player, "bob");
    EXPECT_EQ(history.Count(), 1);
}

TEST(RoundHistory, KeepsTheNewestRoundsAndThePicturesTheyStillShow)
{
    TTempFolder folder;
    TRoundHistory history(folder.Path().string());
    ASSERT_TRUE(history.Open());
    // The returned name is what a round carries in Picture. Storing happens apart from adding a
    // round, so a picture can lie in the folder before a round refers to it.
    const std::string shared = history.StorePicture("\x89PNG shared picture");
    EXPECT_EQ(history.StorePicture("\x89PNG shared picture"), shared) << "same bytes, same file";
    ASSERT_TRUE(TRoundHistory::IsPictureName(shared));
    EXPECT_TRUE(shared.ends_with(".png"));
    std::vector<std::string> own;
    for (int i = 0; i < 4; ++i)
        own.push_back(history.StorePicture("\xFF\xD8\xFF jpeg " + std::to_string(i)));
    // One file for the shared picture, although it was stored twice, plus four of their own.
    EXPECT_EQ(PictureFiles(folder.Path()).size(), 5u);

    // Rounds 1 and 4 show the shared picture; rounds 2, 3, 5 their own.
    const std::string pictures[] = { shared, own[0], own[1], shared, own[2] };
    // With a limit of 3, the fourth Add pushes out round 1 and the fifth pushes out round 2.
    // Pruning thus happens inside Add, with no separate call.
    for (int i = 0; i < 5; ++i)
        ASSERT_NE(history.Add(Round("Main", i + 1, pictures[i]), 3), 0);

    const auto rounds = history.List();
    ASSERT_EQ(rounds.size(), 3u);
    EXPECT_EQ(rounds[0].ServerRound, 105) << "newest first";
    EXPECT_EQ(rounds[2].ServerRound, 103);
    // Round 1 went, but round 4 still shows the shared picture; round 2's own picture went with it;
    // own[3] was never used by a round and is left alone.
    EXPECT_EQ(PictureFiles(folder.Path()), (std::set<std::string> { shared, own[1], own[2], own[3] }));
    // rounds[2] is round 3, and ids rise by one here, so the id before it belonged to round 2.
    EXPECT_FALSE(history.Load(rounds[2].Id - 1)) << "a pruned round is gone with its captions";
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "history.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM captions", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    // Three rounds kept with two captions each make 6. Captions left behind by the two pruned
    // rounds would make it 10.
    EXPECT_EQ(sqlite3_column_int(s, 0), 6);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// Here Add is the first call, without Open, so Add has to open the database by itself.
TEST(RoundHistory, FindKeepsTheRoundsThatContainTheTextAnywhereAndTakesItsWildcardsLiterally)
{
    TTempFolder folder;
    TRoundHistory history(folder.Path().string());
    // 101: room "Main"; 102: a caption with 100% and an underscore; 103: room "O'Brien's" with a final
    // instruction and a game winner; 104: bob wins in "Zoo".
    ASSERT_NE(history.Add(Round("Main", 1), 10), 0);
    THistoryRound percent = Round("Main", 2);
    percent.Captions[1].Text = "100% snake_case";
    ASSERT_NE(history.Add(percent, 10), 0);
    THistoryRound quoted = Round("O'Brien's", 3);
    quoted.FinalInstruction = "Make it rhyme";
    quoted.EndedGame = true;
    quoted.GameWinner = "Zed";
    ASSERT_NE(history.Add(quoted, 10), 0);
    THistoryRound zoo = Round("Zoo", 4);
    zoo.Captions = { { "carol", "a zebra", 1 } };
    zoo.Winner = "carol";
    zoo.WinnerCaption = "a zebra";
    ASSERT_NE(history.Add(zoo, 10), 0);

    // Each row gives a search text and the rounds it must find. As a LIKE pattern "%" or "_" would
    // match all four rounds, but taken literally both occur just in "100% snake_case" of round
    // 102. The lone backslash must not act as an escape character either.
    const struct {
        const char* find;
        std::vector<int32_t> rounds; // server round ids, newest first
    } cases[] = {
        { "", { 104, 103, 102, 101 } },
        { "main", { 102, 101 } }, // room, any case
        { "CAROL", { 104 } }, // winner and author
        { "zed", { 103 } }, // game winner
        { "rhyme", { 103 } }, // final instruction
        { "ann 3", { 103 } }, // a caption's text
        { "O'Brien", { 103 } }, // a quote is a character like any other
        { "100%", { 102 } },
        { "%", { 102 } }, // not "anything"
        { "_", { 102 } }, // not "any one character"
        { "e_c", { 102 } },
        { "\\", {} },
        { "nothing like it", {} },
        { "'; DROP TABLE rounds; --", {} },
    };
    for (const auto& c : cases) {
        std::vector<int32_t> found;
        // The limit of 100 is well above the four rounds, so the search text alone decides what is
        // returned.
        for (const THistoryRound& r : history.List(100, c.find))
            found.push_back(r.ServerRound);
        EXPECT_EQ(found, c.rounds) << "find \"" << c.find << "\"";
    }
    // "main" matches rounds 101 and 102, so a result of one shows that the limit is applied along
    // with the search.
    EXPECT_EQ(history.List(1, "main").size(), 1u) << "the limit holds with a find";
    // Still four after the search for "'; DROP TABLE rounds; --", so that text was not run as SQL.
    EXPECT_EQ(history.Count(), 4);
}

TEST(RoundHistory, ANameThatIsNoPictureOfOursNeverLeavesTheFolder)
{
    // Two paths, a wrong extension, upper-case hex digits and an empty name. The .exe name differs
    // from the accepted .gif name below in its extension alone.
    for (const char* name : { "../oru.ini", "/etc/passwd", "0123456789abcdef0123456789abcdef.exe",
             "0123456789ABCDEF0123456789abcdef.png", "" })
        EXPECT_FALSE(TRoundHistory::IsPictureName(name)) << name;
    EXPECT_TRUE(TRoundHistory::IsPictureName("0123456789abcdef0123456789abcdef.gif"));

    TTempFolder folder;
    TRoundHistory history(folder.Path().string());
    // The round itself is still stored. Just the unacceptable picture name is dropped, so List
    // gives it back with an empty Picture.
    ASSERT_NE(history.Add(Round("Main", 1, "../oru.ini"), 10), 0);
    EXPECT_EQ(history.List().at(0).Picture, "");
}

struct TBrokenCase {
    const char* name;
    // Called between two lifetimes of TRoundHistory, when no history object of the test has the
    // file open.
    std::function<void(const fs::path& db)> spoil;
    // Expected in two places: in the name of the file moved aside and after "was " in the notice.
    const char* kind;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in its reports, where it
// would otherwise dump the bytes of the struct.
void PrintTo(const TBrokenCase& c, std::ostream* os)
{
    *os << c.name;
}

class RoundHistoryBroken : public ::testing::TestWithParam<TBrokenCase> { };

TEST_P(RoundHistoryBroken, IsMovedAsideWithOneNoticeAndANewOneStarts)
{
    TTempFolder folder;
    const fs::path path = folder / "history.db";
    {
        // The inner scope destroys this history before the file is spoiled, leaving a valid
        // database with one round.
        TRoundHistory before(folder.Path().string());
        ASSERT_NE(before.Add(Round("Main", 1), 10), 0);
    }
    GetParam().spoil(path);
    // Set up after the first history is gone and before the second exists, so the one line counted
    // below comes from opening the spoiled file.
    TNotices notices;
    TRoundHistory history(folder.Path().string());
    ASSERT_TRUE(history.Open());
    ASSERT_NE(history.Add(Round("Main", 2), 10), 0);
    // One, not two: the round from the old file is not carried over into the new database.
    EXPECT_EQ(history.Count(), 1) << "a new database";
    EXPECT_EQ(Aside(folder.Path(), GetParam().kind).size(), 1u);
    ASSERT_EQ(notices.Lines().size(), 1u);
    EXPECT_NE(notices.Lines()[0].find(std::string("was ") + GetParam().kind), std::string::npos)
        << notices.Lines()[0];
}

INSTANTIATE_TEST_SUITE_P(Open, RoundHistoryBroken,
    ::testing::Values(TBrokenCase { "NotADatabase",
                          [](const fs::path& db) {
                              // A leftover write-ahead log could supply good pages or be replayed
                              // into the file, so both side files go first. Removing a file that
                              // is not there is no error.
                              fs::remove(db.string() + "-wal");
                              fs::remove(db.string() + "-shm");
                              WriteFile(db, std::string(4096, 'x'));
                          },
                          "damaged" },
        TBrokenCase { "DamagedPages",
            [](const fs::path& db) {
                // The header stays, the pages behind it are overwritten.
                std::string bytes = ReadFile(db);
                // An SQLite file begins with a 100-byte header. Keeping it means the file still
                // passes as a database, and the damage shows when the pages behind it are read.
                for (size_t i = 100; i < bytes.size(); ++i)
                    bytes[i] = static_cast<char>(0xA5);
                fs::remove(db.string() + "-wal");
                fs::remove(db.string() + "-shm");
                WriteFile(db, bytes);
            },
            "damaged" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RoundHistory, ADatabaseAnotherProgramHoldsLockedIsMovedAsideAtOpenAndAtWrite)
{
    TTempFolder folder;
    const std::string path = (folder / "history.db").string();
    {
        TRoundHistory before(folder.Path().string());
        ASSERT_NE(before.Add(Round("Main", 1), 10), 0);
    }
    TNotices notices;
    sqlite3* other = nullptr;
    // Takes the part of the other program: it must hold the lock before history opens, or Open
    // would find nothing in its way.
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    TRoundHistory history(folder.Path().string());
    ASSERT_TRUE(history.Open());
    EXPECT_EQ(Aside(folder.Path(), "locked").size(), 1u);
    EXPECT_EQ(notices.Lines().size(), 1u);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    // Locked between two rounds: the round goes into a new database all the same.
    ASSERT_NE(history.Add(Round("Main", 2), 10), 0);
    // The path now names the database that Open created, so this locks the one history is using,
    // with round 2 already in it.
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_NE(history.Add(Round("Main", 3), 10), 0);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    // Round 2 stayed behind in the second file moved aside, and the newest database holds round 3
    // alone.
    EXPECT_EQ(history.Count(), 1);
    EXPECT_EQ(history.List().at(0).ServerRound, 103);
    EXPECT_EQ(Aside(folder.Path(), "locked").size(), 2u);
}

// ---- The recorder and the standings notice, in a session ------------------------------------------

namespace {

class History : public SessionTest {
protected:
    // Ends in a slash, as TTempStore sets it, so a file name can be appended directly.
    std::string StoreFolder() const { return UserProfile->StoreFolder; }

    // Plays a whole round as the server reports it: one state frame per phase, the result captions
    // straight after the gpCaptions state, and the winner after gpEnding. Deliver waits for each
    // dispatch, so the client sees the frames in this order.
    void PlayRound(int32_t roundId, const std::string& picture, const std::string& finalText, bool gameWon)
    {
        TRoomState s;
        s.RoundId = roundId;
        s.PictureUrl = Http.Url("/pictures/" + picture);
        s.FinalRoundText = finalText;
        for (uint8_t phase : { gpPrepare, gpPicture, gpVoting, gpCaptions, gpEnding }) {
            s.Phase = phase;
            Deliver(Frame(scRoomState, WriteRecord(s), RoomA));
            if (phase == gpCaptions) {
                TCaptionList list;
                // Bob's text holds each accented letter as the single byte E9, while the stored
                // caption is later expected in UTF-8, so the conversion is tested on the way.
                for (auto [author, text, votes] :
                    { std::tuple { "carl", "Nailed it", 2 }, std::tuple { "bob", "Bob's \xe9t\xe9", 1 } }) {
                    TCaptionRecord c;
                    c.RoundId = roundId;
                    c.AuthorName = author;
                    c.Text = text;
                    c.Votes = votes;
                    list.Captions.push_back(c);
                }
                Deliver(Frame(scResultCaptions, WriteRecord(list), RoomA));
            }
        }
        TRoundWinner w;
        w.WinnerName = "carl";
        w.Caption = "Nailed it";
        w.WinnerVoted = 1;
        w.GameWon = gameWon;
        w.GameWinnerName = gameWon ? "carl" : "";
        Deliver(Frame(scRoundWinner, WriteRecord(w), RoomA));
    }

    // Puts the own user before carl whatever the points are, so an expected line with carl first
    // shows that the standings were sorted.
    void UsersWithPoints(int32_t own, int32_t carl)
    {
        TUsersList users;
        users.Users = { RoomUser(Client.MyUserId(), "bob"), RoomUser(20, "carl") };
        users.Users[0].Points = own;
        users.Users[1].Points = carl;
        Deliver(Frame(scUsersList, WriteRecord(users), RoomA));
    }

    std::vector<std::string> LocalNotices() const
    {
        std::vector<std::string> lines;
        for (const auto& m : Messages)
            if (m.Kind == mkInfo)
                lines.push_back(m.Text);
        return lines;
    }

    THttpTestServer Http;
};

} // namespace

TEST_F(History, EveryRoundSeenToItsEndIsKeptWithItsPictureAndCaptions)
{
    // The true switches recording on. It is set before the room is entered, so the first round is
    // seen from its start.
    Client.Recorder().Configure(StoreFolder(), true, 1000);
    EnterRoom();
    PlayRound(41, "one.png", "", false);
    PlayRound(42, "one.png", "Rhyme it", true);
    // A round left before its end is not kept.
    TRoomState s;
    s.Phase = gpPicture;
    s.RoundId = 43;
    s.PictureUrl = Http.Url("/pictures/two.png");
    Deliver(Frame(scRoomState, WriteRecord(s), RoomA));
    // A leave frame carrying the own user id takes the client out of the room while round 43 is
    // still in its picture phase.
    Deliver(Frame(scUserLeft, {}, RoomA, Client.MyUserId()));
    // Waits for pending writes, since the history opened next reads the same folder.
    Client.Recorder().Flush();

    TRoundHistory history(StoreFolder());
    const auto rounds = history.List();
    ASSERT_EQ(rounds.size(), 2u);
    const auto last = history.Load(rounds[0].Id);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Room, "Main Hall");
    EXPECT_EQ(last->ServerRound, 42);
    EXPECT_EQ(last->FinalInstruction, "Rhyme it");
    EXPECT_TRUE(last->EndedGame);
    EXPECT_EQ(last->GameWinner, "carl");
    EXPECT_EQ(last->Winner, "carl");
    EXPECT_EQ(last->Player, "bob");
    EXPECT_EQ(last->Captions,
        (std::vector<THistoryCaption> { { "carl", "Nailed it", 2 }, { "bob", "Bob's \u00e9t\u00e9", 1 } }));
    EXPECT_FALSE(rounds[1].EndedGame);
    // Both rounds showed the same picture: one copy, the bytes the server sent.
    EXPECT_EQ(rounds[0].Picture, rounds[1].Picture);
    ASSERT_TRUE(TRoundHistory::IsPictureName(rounds[0].Picture));
    const std::string copy = ReadFile(fs::path(history.PicturePath()) / rounds[0].Picture);
    EXPECT_TRUE(copy.starts_with("\x89PNG"));
    EXPECT_EQ(Http.Hits("/pictures/one.png"), 1) << "fetched once for both rounds";
    EXPECT_EQ(Client.Recorder().StoredCount() >= 2, true);
}

TEST_F(History, SwitchedOffNothingIsWritten)
{
    Client.Recorder().Configure(StoreFolder(), false, 1000);
    EnterRoom();
    PlayRound(41, "one.png", "", false);
    Client.Recorder().Flush();
    EXPECT_FALSE(fs::exists(StoreFolder() + "history.db"));
    // With recording off the picture is not even requested, so switching it off saves the traffic
    // as well as the file.
    EXPECT_EQ(Http.Hits("/pictures/one.png"), 0);
}

TEST_F(History, AGamesEndGivesOneNoticeWithTheFinalStandingsHighestFirst)
{
    Client.Standings().SetEnabled(true);
    EnterRoom();
    UsersWithPoints(1, 0);
    PlayRound(41, "one.png", "", false);
    // Round 41 had neither a final instruction nor a game winner, so this list must pass without a
    // notice.
    UsersWithPoints(1, 2);
    EXPECT_TRUE(LocalNotices().empty()) << "not before the game ends";
    PlayRound(42, "one.png", "Rhyme it", true);
    // The notice uses the points of the list that follows the winner frame: carl has 4, not the 2
    // of the earlier list.
    UsersWithPoints(1, 4);
    ASSERT_EQ(LocalNotices(), std::vector<std::string> { "Final standings: carl 4, bob 1" });
    EXPECT_TRUE(Messages.back().Stored) << "kept in the room's log";
    // The next game's lists bring no second notice.
    UsersWithPoints(0, 0);
    EXPECT_EQ(LocalNotices().size(), 1u);

    // A tie: the game's winner, whom the server chose, comes first.
    Clear();
    PlayRound(46, "one.png", "Rhyme it", true);
    UsersWithPoints(3, 3);
    EXPECT_EQ(LocalNotices(), std::vector<std::string> { "Final standings: carl 3, bob 3" });
    UsersWithPoints(0, 0); // the next game starts

    // Without a users list after the last round, the next state gives the standings as known.
    Clear();
    // No game winner is named here, so the final instruction alone has to mark the last round. The
    // points come from the latest list, 0 and 0, and with no winner to put first bob stands ahead
    // of carl.
    PlayRound(43, "one.png", "Rhyme it", false);
    TRoomState next;
    next.Phase = gpPrepare;
    next.RoundId = 44;
    Deliver(Frame(scRoomState, WriteRecord(next), RoomA));
    EXPECT_EQ(LocalNotices(), std::vector<std::string> { "Final standings: bob 0, carl 0" });

    Clear();
    Client.Standings().SetEnabled(false);
    PlayRound(45, "one.png", "Rhyme it", true);
    UsersWithPoints(3, 0);
    EXPECT_TRUE(LocalNotices().empty());
}
