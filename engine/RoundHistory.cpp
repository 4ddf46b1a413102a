/*
 * Keeps finished game rounds in a SQLite file, with their pictures as separate files named by a
 * hash of their content. Add writes a round and its captions in one transaction, trims the oldest
 * rounds and then deletes pictures that no round uses any more. List, Load and Count read, and
 * like Add they open the database on first use. A writer moves a damaged or locked database aside
 * and starts a new one, while a reader never creates, moves or changes anything.
 */
#include "engine/RoundHistory.h"

#include "base/SqlStatement.h"
#include "platform/Notice.h"

#include <sodium.h>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

namespace oru {

namespace {

namespace fs = std::filesystem;

// How long a statement waits for another program's lock before the database counts as locked.
constexpr int BusyTimeoutMs = 200;

// Runs at every writer's open, hence IF NOT EXISTS. Ids grow with each insert, because trimming
// removes only the lowest ones; the code therefore treats the highest id as the newest round.
const char* const Schema = R"sql(
CREATE TABLE IF NOT EXISTS rounds (
    id INTEGER PRIMARY KEY,
    room_id INTEGER NOT NULL,
    room TEXT NOT NULL,
    ended_at INTEGER NOT NULL,
    server_round INTEGER NOT NULL,
    round_index INTEGER NOT NULL,
    picture_url TEXT NOT NULL,
    picture TEXT,
    final_instruction TEXT,
    winner TEXT,
    winner_caption TEXT,
    winner_voted INTEGER NOT NULL,
    ended_game INTEGER NOT NULL,
    game_winner TEXT,
    rank_up INTEGER NOT NULL,
    player TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS captions (
    round INTEGER NOT NULL REFERENCES rounds(id) ON DELETE CASCADE,
    position INTEGER NOT NULL,
    author TEXT NOT NULL,
    text TEXT NOT NULL,
    votes INTEGER NOT NULL,
    PRIMARY KEY (round, position)
);
CREATE INDEX IF NOT EXISTS rounds_picture ON rounds(picture);
PRAGMA user_version = 1;
)sql";

// Picks the errors that a fresh file can cure; others, such as a full disk, leave the database
// where it is. SQLite may report extended codes with the primary one in the low byte: 261 & 0xff
// is 5, SQLITE_BUSY.
bool MeansMoveAside(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_BUSY
        || primary == SQLITE_LOCKED;
}

// Chooses between "locked" and "damaged" in the name of a file moved aside.
bool MeansLocked(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

using TStatement = TSqlStatement;

void Exec(sqlite3* db, const char* sql)
{
    SqlExec(db, sql);
}

// Local time to the second; MoveAside adds a number when that is not unique.
std::string TimeSuffix()
{
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// An empty folder stays empty, so the paths remain relative instead of starting at the root.
std::string WithSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

} // namespace

// Only builds the paths. The other two start from FFolder, so the class must declare FFolder
// before them.
TRoundHistory::TRoundHistory(std::string folder, bool reader)
    : FFolder(WithSlash(std::move(folder)))
    , FPath(FFolder + FileName)
    , FPictures(FFolder + PictureFolder)
    , FReader(reader)
{
}

TRoundHistory::~TRoundHistory()
{
    Close();
}

void TRoundHistory::Close()
{
    // The v2 close accepts a handle that still has live statements and frees it when the last of
    // them ends. TryOpen needs this, since it closes while its check statement is in scope. A null
    // FDb means "not open" to every method, and makes a second Close harmless.
    if (FDb)
        sqlite3_close_v2(FDb);
    FDb = nullptr;
}

// Opens, checks and prepares the file for writing. Anything but Ok leaves FDb null, with the text
// in problem and the SQLite code in code; MoveAside as the result asks the caller to rename the
// file and try again.
TRoundHistory::TOpenResult TRoundHistory::TryOpen(std::string& problem, int& code)
{
    Close();
    code = SQLITE_OK;
    const int rc = sqlite3_open_v2(
        FPath.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails. It holds the message and
        // still has to be closed; without one, only the general text for the code is available.
        problem = FDb ? sqlite3_errmsg(FDb) : sqlite3_errstr(rc);
        code = rc;
        Close();
        return MeansMoveAside(rc) ? TOpenResult::MoveAside : TOpenResult::Failed;
    }
    sqlite3_busy_timeout(FDb, BusyTimeoutMs);
    try {
        {
            // A sound database answers with the single row "ok". The inner block ends this
            // statement, and the read lock it holds, before the transaction and the journal change
            // below.
            TStatement check(FDb, "PRAGMA quick_check");
            const std::string verdict = check.Step() ? check.Text(0) : std::string();
            if (verdict != "ok") {
                problem = "integrity check: " + verdict;
                code = SQLITE_CORRUPT;
                Close();
                return TOpenResult::MoveAside;
            }
        }
        // A write lock at once: a database another program holds locked shows here, not at the first round.
        Exec(FDb, "BEGIN IMMEDIATE");
        Exec(FDb, Schema);
        Exec(FDb, "COMMIT");
        // Write-ahead logging lets the History window read while a round is being written.
        Exec(FDb, "PRAGMA journal_mode = WAL");
        // A crash may lose the last round, never the file: WAL with NORMAL stays consistent.
        Exec(FDb, "PRAGMA synchronous = NORMAL");
        Exec(FDb, "PRAGMA foreign_keys = ON");
    } catch (const TSqlError& e) {
        problem = e.what();
        code = e.Code;
        Close();
        return MeansMoveAside(code) ? TOpenResult::MoveAside : TOpenResult::Failed;
    }
    return TOpenResult::Ok;
}

// A reader gets a plain read-only open, without check or notice, and false when there is no file
// yet. A writer gets the full TryOpen, with one second attempt after moving a bad file aside.
bool TRoundHistory::Open()
{
    if (FReader) {
        Close();
        if (!fs::exists(FPath))
            return false;
        if (sqlite3_open_v2(FPath.c_str(), &FDb, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr)
            != SQLITE_OK) {
            Close();
            return false;
        }
        sqlite3_busy_timeout(FDb, BusyTimeoutMs);
        return true;
    }
    std::error_code ec;
    // Creating the picture folder also creates the folders above it, and SQLite does not create
    // folders for its file.
    fs::create_directories(FPictures, ec);
    std::string problem;
    int code = 0;
    TOpenResult result = TryOpen(problem, code);
    // Tried once more only, so a problem that moving the file does not cure ends in a notice
    // instead of a loop.
    if (result == TOpenResult::MoveAside) {
        MoveAside(MeansLocked(code) ? "locked" : "damaged", problem);
        result = TryOpen(problem, code);
    }
    if (result != TOpenResult::Ok) {
        Notice("The round history " + FPath + " cannot be used: " + problem);
        Close();
        return false;
    }
    return true;
}

void TRoundHistory::MoveAside(const std::string& kind, const std::string& problem)
{
    // The handle has to go first, or it would stay tied to the renamed file.
    Close();
    std::string aside = FPath + "." + kind + "-" + TimeSuffix();
    // Keeps earlier copies from being overwritten: a second move within the same second gets the
    // ending -2, a third -3.
    for (int n = 2; fs::exists(aside); ++n)
        aside = FPath + "." + kind + "-" + TimeSuffix() + "-" + std::to_string(n);
    std::error_code ec;
    fs::rename(FPath, aside, ec);
    // The journal files belong to the old database; a new one must not pick them up.
    for (const char* journal : { "-wal", "-shm", "-journal" }) {
        std::error_code ignored;
        if (fs::exists(FPath + journal, ignored))
            fs::rename(FPath + journal, aside + journal, ignored);
    }
    Notice("The round history " + FPath + " was " + kind + " (" + problem + "); it was moved to " + aside
        + (ec ? " (the move failed: " + ec.message() + ")" : std::string()) + " and a new one was started");
}

// Goes by the leading bytes alone. Data shorter than a signature simply does not match, because
// substr stops at the end. Each result has four characters and must also be in the list of
// IsPictureName, which otherwise rejects the stored name.
const char* TRoundHistory::PictureExtension(std::string_view b)
{
    auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
    if (starts("\x89PNG"))
        return ".png";
    if (starts("\xFF\xD8\xFF"))
        return ".jpg";
    if (starts("GIF8"))
        return ".gif";
    if (starts("BM"))
        return ".bmp";
    // These signatures contain a zero byte, so their length is given; a plain literal would end at
    // that byte.
    if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4)))
        return ".tif";
    return ".bin";
}

// Accepts exactly what StorePicture produces: 32 lower-case hex digits and a known extension, 36
// characters in all. No slash can pass, so a name from the database cannot point to another
// folder.
bool TRoundHistory::IsPictureName(std::string_view name)
{
    constexpr size_t hashChars = 32;
    if (name.size() != hashChars + 4)
        return false;
    for (size_t i = 0; i < hashChars; ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    const std::string_view ext = name.substr(hashChars);
    for (const char* known : { ".png", ".jpg", ".gif", ".bmp", ".tif", ".bin" })
        if (ext == known)
            return true;
    return false;
}

// Returns the file name to keep with the round, or an empty string on failure, for empty data and
// for a reader. Equal bytes give an equal name, so a picture used in many rounds is stored once.
std::string TRoundHistory::StorePicture(std::string_view bytes)
{
    if (bytes.empty() || FReader)
        return {};
    // Repeated calls are fine: sodium_init returns 1 when the library is already set up, and only
    // a negative value is a failure.
    if (sodium_init() < 0)
        return {};
    unsigned char hash[16];
    crypto_generichash(
        hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), nullptr, 0);
    // Two digits for each of the 16 hash bytes and the closing zero make 33 characters.
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    const std::string name = std::string(hex) + PictureExtension(bytes);
    const std::string path = FPictures + "/" + name;
    std::error_code ec;
    // A file of another size under this name is not taken as the picture and is written again.
    if (fs::exists(path, ec) && fs::file_size(path, ec) == bytes.size())
        return name;
    fs::create_directories(FPictures, ec);
    // Written beside and renamed, so a picture file is either whole or absent.
    const std::string temporary = path + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        // Flushed before the test, so that a write error such as a full disk shows in the stream
        // state.
        out.flush();
        if (!out) {
            fs::remove(temporary, ec);
            return {};
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return {};
    }
    return name;
}

// Stores the round, its captions and the trimming together or not at all. Returns the new id, or 0
// with the SQLite code in code, from which Add decides whether a new database may help.
int64_t TRoundHistory::Insert(const THistoryRound& r, int keep, int& code)
{
    code = SQLITE_OK;
    try {
        // Stands outside the inner try: if it fails, no transaction is open and there is nothing
        // to roll back.
        Exec(FDb, "BEGIN IMMEDIATE");
        int64_t id = 0;
        std::vector<std::string> dropped;
        try {
            {
                TStatement insert(FDb,
                    "INSERT INTO rounds (room_id, room, ended_at, server_round, round_index, picture_url, "
                    "picture,"
                    " final_instruction, winner, winner_caption, winner_voted, ended_game, game_winner, "
                    "rank_up,"
                    " player) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15)");
                insert.Bind(1, r.RoomId).Bind(2, r.Room).Bind(3, r.EndedAt).Bind(4, r.ServerRound);
                insert.Bind(5, r.RoundIndex).Bind(6, r.PictureUrl).BindOrNull(7, r.Picture);
                insert.BindOrNull(8, r.FinalInstruction).BindOrNull(9, r.Winner);
                // A caption without a winner has no meaning, so it is stored as NULL.
                insert.BindOrNull(10, r.Winner.empty() ? std::string() : r.WinnerCaption);
                insert.Bind(11, r.WinnerVoted ? 1 : 0)
                    .Bind(12, r.EndedGame ? 1 : 0)
                    .BindOrNull(13, r.GameWinner);
                insert.Bind(14, r.RankUp ? 1 : 0).Bind(15, r.Player);
                insert.Step();
                // Read before the captions go in, because their inserts change the last row id
                // too.
                id = sqlite3_last_insert_rowid(FDb);
            }
            TStatement caption(FDb,
                "INSERT INTO captions (round, position, author, text, votes) VALUES (?1, ?2, ?3, ?4, ?5)");
            for (size_t i = 0; i < r.Captions.size(); ++i) {
                // One statement serves all captions; SQLite refuses new bindings until a stepped
                // statement has been reset.
                caption.Reset();
                caption.Bind(1, id).Bind(2, static_cast<int64_t>(i)).Bind(3, r.Captions[i].Author);
                caption.Bind(4, r.Captions[i].Text).Bind(5, r.Captions[i].Votes);
                caption.Step();
            }
            // Only the newest `keep` rounds stay: everything below the oldest of them goes.
            int64_t oldestKept = 0;
            {
                // With keep 3 and ids 5 to 9, the offset of 2 finds 7, and rounds 5 and 6 go. With
                // fewer than keep rounds no row comes back, oldestKept stays 0 and nothing is
                // deleted. A keep below 1 counts as 1, so the round just added survives.
                TStatement cut(FDb, "SELECT id FROM rounds ORDER BY id DESC LIMIT 1 OFFSET ?1");
                cut.Bind(1, std::max(keep, 1) - 1);
                if (cut.Step())
                    oldestKept = cut.Int(0);
            }
            if (oldestKept > 0) {
                {
                    // The names are collected now because they are gone once the rows are deleted.
                    TStatement pictures(
                        FDb, "SELECT DISTINCT picture FROM rounds WHERE picture IS NOT NULL AND id < ?1");
                    pictures.Bind(1, oldestKept);
                    while (pictures.Step())
                        dropped.push_back(pictures.Text(0));
                }
                TStatement(FDb, "DELETE FROM captions WHERE round < ?1").Bind(1, oldestKept).Step();
                TStatement(FDb, "DELETE FROM rounds WHERE id < ?1").Bind(1, oldestKept).Step();
            }
            Exec(FDb, "COMMIT");
        } catch (...) {
            // Called directly with its result ignored, so a failing rollback cannot replace the
            // error being passed on.
            sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
        // Only after the commit: a rollback could bring the rows back, but not their picture
        // files.
        RemoveUnusedPictures(dropped);
        return id;
    } catch (const TSqlError& e) {
        code = e.Code;
        Notice(std::string("The round history could not store a round: ") + e.what());
        return 0;
    }
}

// Returns the id of the stored round, or 0 when it was not stored. A damaged or locked database is
// replaced and the same round written to the new one, once; after any other error the round is
// given up.
int64_t TRoundHistory::Add(const THistoryRound& round, int keep)
{
    if (FReader)
        return 0;
    if (!FDb && !Open())
        return 0;
    int code = SQLITE_OK;
    const int64_t id = Insert(round, keep, code);
    if (id != 0 || !MeansMoveAside(code))
        return id;
    MoveAside(MeansLocked(code) ? "locked" : "damaged", sqlite3_errstr(code));
    std::string problem;
    if (TryOpen(problem, code) != TOpenResult::Ok) {
        Notice("The round history " + FPath + " cannot be used: " + problem);
        Close();
        return 0;
    }
    return Insert(round, keep, code);
}

// Deletes those candidates that no remaining round refers to.
void TRoundHistory::RemoveUnusedPictures(const std::vector<std::string>& candidates)
{
    for (const std::string& name : candidates) {
        if (!IsPictureName(name))
            continue;
        try {
            TStatement used(FDb, "SELECT 1 FROM rounds WHERE picture = ?1 LIMIT 1");
            used.Bind(1, name);
            // Still in use: a newer round may have had the same picture.
            if (used.Step())
                continue;
        } catch (const TSqlError&) {
            // When the database cannot answer, the file stays; a leftover picture does less harm
            // than a missing one.
            continue;
        }
        std::error_code ec;
        fs::remove(FPictures + "/" + name, ec);
    }
}

namespace {

// ReadRound reads these columns by position, 0 to 15, so the order here and the indexes there must
// change together.
const char* const RoundColumns
    = "id, room_id, room, ended_at, server_round, round_index, picture_url, picture,"
      " final_instruction, winner, winner_caption, winner_voted, ended_game,"
      " game_winner, rank_up, player";

// Makes the text match literally: 50%_a becomes 50\%\_a. The backslash is escaped as well, because
// the queries name it as the ESCAPE character.
std::string LikeEscaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Fills everything but the captions, which Load adds from their own table.
THistoryRound ReadRound(const TStatement& row)
{
    THistoryRound r;
    r.Id = row.Int(0);
    r.RoomId = static_cast<int32_t>(row.Int(1));
    r.Room = row.Text(2);
    r.EndedAt = row.Int(3);
    r.ServerRound = static_cast<int32_t>(row.Int(4));
    r.RoundIndex = static_cast<int32_t>(row.Int(5));
    r.PictureUrl = row.Text(6);
    r.Picture = row.Text(7);
    // A name edited into the file by hand never leads outside the history folder.
    if (!TRoundHistory::IsPictureName(r.Picture))
        r.Picture.clear();
    r.FinalInstruction = row.Text(8);
    r.Winner = row.Text(9);
    r.WinnerCaption = row.Text(10);
    r.WinnerVoted = row.Int(11) != 0;
    r.EndedGame = row.Int(12) != 0;
    r.GameWinner = row.Text(13);
    r.RankUp = row.Int(14) != 0;
    r.Player = row.Text(15);
    return r;
}

} // namespace

// Returns the newest rounds first, without their captions. A non-empty find keeps those with the
// text anywhere in the room, winner, game winner, final instruction or a caption's text or author.
// If reading fails midway, the rounds read so far are returned.
std::vector<THistoryRound> TRoundHistory::List(int limit, const std::string& find)
{
    std::vector<THistoryRound> rounds;
    if (!FDb && !Open())
        return rounds;
    try {
        // The text to find is a bound LIKE pattern whose own wildcards are escaped.
        const char* const where
            = " WHERE room LIKE ?2 ESCAPE '\\' OR winner LIKE ?2 ESCAPE '\\'"
              " OR game_winner LIKE ?2 ESCAPE '\\' OR final_instruction LIKE ?2 ESCAPE '\\'"
              " OR EXISTS (SELECT 1 FROM captions WHERE captions.round = rounds.id"
              " AND (text LIKE ?2 ESCAPE '\\' OR author LIKE ?2 ESCAPE '\\'))";
        const std::string sql = std::string("SELECT ") + RoundColumns + " FROM rounds"
            + (find.empty() ? "" : where) + " ORDER BY id DESC LIMIT ?1";
        TStatement list(FDb, sql.c_str());
        list.Bind(1, limit);
        // Without the WHERE part the statement has no ?2, and binding it would be an error.
        if (!find.empty())
            list.Bind(2, "%" + LikeEscaped(find) + "%");
        while (list.Step())
            rounds.push_back(ReadRound(list));
    } catch (const TSqlError& e) {
        Notice(std::string("The round history could not be read: ") + e.what());
    }
    return rounds;
}

// Gives one round with its captions in the order in which Insert numbered them. No value means an
// unknown id, a database that does not open or a failed read; a round is never returned with half
// its captions.
std::optional<THistoryRound> TRoundHistory::Load(int64_t id)
{
    if (!FDb && !Open())
        return std::nullopt;
    try {
        const std::string sql = std::string("SELECT ") + RoundColumns + " FROM rounds WHERE id = ?1";
        TStatement one(FDb, sql.c_str());
        one.Bind(1, id);
        if (!one.Step())
            return std::nullopt;
        THistoryRound r = ReadRound(one);
        TStatement captions(
            FDb, "SELECT author, text, votes FROM captions WHERE round = ?1 ORDER BY position");
        captions.Bind(1, id);
        while (captions.Step())
            r.Captions.push_back(
                { captions.Text(0), captions.Text(1), static_cast<int32_t>(captions.Int(2)) });
        return r;
    } catch (const TSqlError& e) {
        Notice(std::string("The round history could not be read: ") + e.what());
        return std::nullopt;
    }
}

int64_t TRoundHistory::Count()
{
    if (!FDb && !Open())
        return 0;
    try {
        TStatement count(FDb, "SELECT COUNT(*) FROM rounds");
        return count.Step() ? count.Int(0) : 0;
    } catch (const TSqlError&) {
        // A failed query gives the same 0 as an empty history and, unlike in List and Load, no
        // notice.
        return 0;
    }
}

} // namespace oru
