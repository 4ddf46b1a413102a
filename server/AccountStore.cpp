/*
 * Keeps the accounts as rows of one SQLite table and turns passwords into salted hashes with
 * libsodium. The constructor opens the file, creates or upgrades the table and leaves one
 * connection, which the later queries share. Lookups give an empty optional when no row matches,
 * creating an account or changing its password throws on failure, and updates by id pass over an
 * unknown id silently. Hashing and verifying touch no database state, so a slow hash can be made
 * first and then handed to AddHashed or UpdateProfile.
 */
#include "server/AccountStore.h"

#include "base/SqlStatement.h"
#include "server/PrivateFiles.h"

#include <fcntl.h>
#include <sodium.h>
#include <sqlite3.h>
#include <unistd.h>

#include <stdexcept>

namespace oru {

namespace {

// The store's failures read "database: ...".
class TStatement : public TSqlStatement {
public:
    TStatement(sqlite3* db, const char* sql)
        : TSqlStatement(db, sql, "database: ")
    {
    }
    // Every integer the store keeps is 32 bits wide.
    int32_t Int(int column) const { return static_cast<int32_t>(TSqlStatement::Int(column)); }
};

// For fixed SQL only: it takes no parameters and gives back no rows, so values from callers go
// through TStatement and Bind instead.
void Exec(sqlite3* db, const char* sql)
{
    SqlExec(db, sql, "database: ");
}

// The order is a contract with ReadMember, which reads by position: id is column 0 and banned
// column 15. A column put in the middle shifts every index after it. The password hash is left
// out, so a TMember does not carry it.
constexpr const char* MemberColumns
    = "id, kind, name, full_name, contact, about, photo_url, tokens, points, "
      "statistic, captions_sent, captions_won, registered, last_logon, time_bias, banned";

// The statement must stand on a row, that is, its last Step returned true.
TMember ReadMember(const TStatement& s)
{
    TMember m;
    m.Id = s.Int(0);
    // The narrowing loses nothing, because the table's CHECK admits only 1 and 3.
    m.Kind = static_cast<uint8_t>(s.Int(1));
    m.Name = s.Text(2);
    m.FullName = s.Text(3);
    m.Contact = s.Text(4);
    m.About = s.Text(5);
    m.PhotoUrl = s.Text(6);
    m.Tokens = s.Int(7);
    m.Points = s.Int(8);
    m.Statistic = s.Int(9);
    m.CaptionsSent = s.Int(10);
    m.CaptionsWon = s.Int(11);
    m.Registered = s.Real(12);
    m.LastLogon = s.Real(13);
    m.TimeBias = s.Int(14);
    m.Banned = s.Int(15) != 0;
    return m;
}

} // namespace

// Each hash being computed needs MemLimit bytes of its own, so hashing on several threads at once
// multiplies the memory used.
TPasswordCost TPasswordCost::Interactive()
{
    return { crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE };
}

TPasswordCost TPasswordCost::Minimal()
{
    return { crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN };
}

// A constructor that throws leaves no object to destroy, so each failure after the open closes the
// handle itself.
TAccountStore::TAccountStore(const std::string& path, TPasswordCost cost)
    : FCost(cost)
{
    // Gives 1 when the library is already initialised, so a second store in the same process
    // passes; only a negative result is a failure.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium could not be initialised");
    // The file holds the password hashes: it is made for this user alone before SQLite opens it (its
    // journal files take the same rights), and one made readable by others before is closed to them.
    if (const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    // For the path a.db, SQLite in WAL mode also keeps a.db-wal and a.db-shm, and these may be
    // left from an earlier run.
    for (const char* suffix : { "", "-wal", "-shm" })
        MakePrivate(path + suffix);
    if (sqlite3_open_v2(path.c_str(), &FDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK) {
        // A failed open usually still gives a handle, which holds the error text. The text is
        // copied before the close frees it; without memory for a handle there is none to ask.
        std::string text = FDb ? sqlite3_errmsg(FDb) : "out of memory";
        sqlite3_close(FDb);
        FDb = nullptr;
        throw std::runtime_error("cannot open the account database " + path + ": " + text);
    }
    try {
        // Another process may hold the lock, so a statement waits up to 2 seconds before it fails
        // as busy. This comes first so that the change of journal mode waits too.
        sqlite3_busy_timeout(FDb, 2000);
        Exec(FDb, "PRAGMA journal_mode=WAL");
        // Under WAL this syncs at checkpoints rather than at each commit: a power cut can lose the
        // latest commits but does not corrupt the database.
        Exec(FDb, "PRAGMA synchronous=NORMAL");
        // Does nothing when the table exists. NOCASE on name rules both the UNIQUE check and the
        // lookups, so "Bob" and "bob" are one member; it folds ASCII letters only.
        Exec(FDb,
            "CREATE TABLE IF NOT EXISTS members ("
            " id INTEGER PRIMARY KEY,"
            " name TEXT NOT NULL UNIQUE COLLATE NOCASE,"
            " password_hash TEXT NOT NULL,"
            " kind INTEGER NOT NULL DEFAULT 1 CHECK (kind IN (1, 3)),"
            " full_name TEXT NOT NULL DEFAULT '',"
            " contact TEXT NOT NULL DEFAULT '',"
            " about TEXT NOT NULL DEFAULT '',"
            " photo_url TEXT NOT NULL DEFAULT '',"
            " tokens INTEGER NOT NULL DEFAULT 0,"
            " points INTEGER NOT NULL DEFAULT 0,"
            " statistic INTEGER NOT NULL DEFAULT 0,"
            " captions_sent INTEGER NOT NULL DEFAULT 0,"
            " captions_won INTEGER NOT NULL DEFAULT 0,"
            " registered REAL NOT NULL,"
            " last_logon REAL NOT NULL DEFAULT 0,"
            " time_bias INTEGER NOT NULL DEFAULT 0,"
            " banned INTEGER NOT NULL DEFAULT 0)");
        // Databases made before bans existed lack the column.
        bool hasBanned = false;
        for (TStatement s(FDb, "PRAGMA table_info(members)"); s.Step();)
            hasBanned = hasBanned || s.Text(1) == "banned";
        if (!hasBanned)
            Exec(FDb, "ALTER TABLE members ADD COLUMN banned INTEGER NOT NULL DEFAULT 0");
    } catch (...) {
        sqlite3_close(FDb);
        throw;
    }
}

TAccountStore::~TAccountStore()
{
    sqlite3_close(FDb);
}

// The length is counted in bytes, so a letter that takes two bytes in UTF-8 uses two of the 20.
bool TAccountStore::IsValidName(const std::string& name)
{
    if (name.empty() || name.size() > 20)
        return false;
    // The bytes are taken as unsigned: as signed values those from 0x80 up would be negative and
    // fail the test for blanks and control characters.
    for (unsigned char c : name)
        if (c <= 0x20 || c == 0x7F)
            return false;
    // Only the comparison uses the lower-case copy, so "Server" is refused as well.
    std::string lower;
    for (unsigned char c : name)
        lower += static_cast<char>(std::tolower(c));
    return lower != "self" && lower != "server" && lower != "parser";
}

bool TAccountStore::IsValidPassword(const std::string& password)
{
    return !password.empty() && password.size() <= 16;
}

// Names are unique, so one Step is enough. The result holds the name as stored: asking for "BOB"
// can give "Bob".
std::optional<TMember> TAccountStore::Find(const std::string& name)
{
    TStatement s(FDb, (std::string("SELECT ") + MemberColumns + " FROM members WHERE name = ?1").c_str());
    s.Bind(1, name);
    if (!s.Step())
        return std::nullopt;
    return ReadMember(s);
}

std::optional<TMember> TAccountStore::FindById(int32_t id)
{
    TStatement s(FDb, (std::string("SELECT ") + MemberColumns + " FROM members WHERE id = ?1").c_str());
    s.Bind(1, static_cast<int64_t>(id));
    if (!s.Step())
        return std::nullopt;
    return ReadMember(s);
}

std::optional<std::string> TAccountStore::PasswordHash(const std::string& name)
{
    TStatement s(FDb, "SELECT password_hash FROM members WHERE name = ?1");
    s.Bind(1, name);
    if (!s.Step())
        return std::nullopt;
    return s.Text(0);
}

// Takes id, stored name and hash from one row, so a check followed by RecordLogon needs no second
// lookup.
std::optional<TCredentials> TAccountStore::Credentials(const std::string& name)
{
    TStatement s(FDb, "SELECT id, name, password_hash FROM members WHERE name = ?1");
    s.Bind(1, name);
    if (!s.Step())
        return std::nullopt;
    return TCredentials { s.Int(0), s.Text(1), s.Text(2) };
}

// The hash text carries its own salt and cost, so FCost plays no part. False can also mean that
// the hash is malformed or that memory ran out.
bool TAccountStore::CheckPassword(const std::string& hash, const std::string& password)
{
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// Each call draws a new salt, so hashing one password twice gives two different texts; only
// CheckPassword can compare them.
std::string TAccountStore::Hash(const std::string& password) const
{
    if (!IsValidPassword(password))
        throw std::runtime_error("a password has 1 to 16 characters");
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), FCost.OpsLimit, FCost.MemLimit) != 0)
        throw std::runtime_error("out of memory while hashing the password");
    return out;
}

// Hashing comes before the checks on the name, so when both are invalid the password's error is
// the one thrown.
TMember TAccountStore::Add(
    const std::string& name, const std::string& password, uint8_t kind, double now, int32_t timeBias)
{
    return AddHashed(name, Hash(password), kind, now, timeBias);
}

TMember TAccountStore::AddHashed(
    const std::string& name, const std::string& hash, uint8_t kind, double now, int32_t timeBias)
{
    if (!IsValidName(name))
        throw std::runtime_error("\"" + name + "\" is not a valid user name (1 to 20 characters, no blanks)");
    if (kind != 1 && kind != 3)
        throw std::runtime_error("an account is a member (1) or an administrator (3)");
    // Gives a readable error. The UNIQUE constraint still refuses a name that another process adds
    // between this check and the insert.
    if (Find(name))
        throw std::runtime_error("the name \"" + name + "\" is taken");
    TStatement s(FDb,
        "INSERT INTO members (name, password_hash, kind, registered, time_bias) VALUES (?1, ?2, ?3, ?4, ?5)");
    s.Bind(1, name).Bind(2, hash).Bind(3, static_cast<int64_t>(kind)).Bind(4, now);
    s.Bind(5, static_cast<int64_t>(timeBias));
    s.Step();
    // Reads the row back for the id SQLite assigned and the column defaults.
    return *Find(name);
}

void TAccountStore::SetPassword(const std::string& name, const std::string& password)
{
    TStatement s(FDb, "UPDATE members SET password_hash = ?1 WHERE name = ?2");
    s.Bind(1, Hash(password)).Bind(2, name);
    s.Step();
    // Counts the rows the UPDATE matched, even if the value stayed the same, so 0 means an unknown
    // name. It must be read before another change on this connection.
    if (sqlite3_changes(FDb) == 0)
        throw std::runtime_error("no member is named \"" + name + "\"");
}

void TAccountStore::RecordLogon(int32_t id, double now)
{
    TStatement s(FDb, "UPDATE members SET last_logon = ?1 WHERE id = ?2");
    s.Bind(1, now).Bind(2, static_cast<int64_t>(id));
    s.Step();
}

// The sums are made inside one statement, with no read before it: 40 tokens and a delta of 5
// become 45, and a negative delta subtracts.
void TAccountStore::AddStats(int32_t id, const TStatsDelta& d)
{
    TStatement s(FDb,
        "UPDATE members SET tokens = tokens + ?1, points = points + ?2, statistic = statistic + ?3,"
        " captions_sent = captions_sent + ?4, captions_won = captions_won + ?5 WHERE id = ?6");
    s.Bind(1, static_cast<int64_t>(d.Tokens)).Bind(2, static_cast<int64_t>(d.Points));
    s.Bind(3, static_cast<int64_t>(d.Statistic)).Bind(4, static_cast<int64_t>(d.CaptionsSent));
    s.Bind(5, static_cast<int64_t>(d.CaptionsWon)).Bind(6, static_cast<int64_t>(id));
    s.Step();
}

void TAccountStore::UpdateProfile(int32_t id, const TProfileChange& c)
{
    // An empty ?5 keeps the row's present hash. The value must already come from Hash, since it is
    // stored as given.
    TStatement s(FDb,
        "UPDATE members SET full_name = ?1, contact = ?2, about = ?3, time_bias = ?4,"
        " password_hash = CASE WHEN ?5 = '' THEN password_hash ELSE ?5 END WHERE id = ?6");
    s.Bind(1, c.FullName).Bind(2, c.Contact).Bind(3, c.About).Bind(4, static_cast<int64_t>(c.TimeBias));
    s.Bind(5, c.NewPasswordHash).Bind(6, static_cast<int64_t>(id));
    s.Step();
}

void TAccountStore::SetPhotoUrl(int32_t id, const std::string& url)
{
    TStatement s(FDb, "UPDATE members SET photo_url = ?1 WHERE id = ?2");
    s.Bind(1, url).Bind(2, static_cast<int64_t>(id));
    s.Step();
}

// Lookups return banned members too; the flag reaches callers in TMember::Banned.
void TAccountStore::SetBanned(int32_t id, bool banned)
{
    TStatement s(FDb, "UPDATE members SET banned = ?1 WHERE id = ?2");
    s.Bind(1, static_cast<int64_t>(banned)).Bind(2, static_cast<int64_t>(id));
    s.Step();
}

} // namespace oru
