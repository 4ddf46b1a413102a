#pragma once

#include <cstdint>
#include <optional>
#include <string>

struct sqlite3;

namespace oru {

// A member account as stored. Kind is 1 (member) or 3 (administrator).
struct TMember {
    int32_t Id = 0;
    uint8_t Kind = 1;
    std::string Name;
    std::string FullName;
    std::string Contact;
    std::string About;
    std::string PhotoUrl;
    int32_t Tokens = 0;
    int32_t Points = 0;
    int32_t Statistic = 0; // games played
    int32_t CaptionsSent = 0;
    int32_t CaptionsWon = 0;
    double Registered = 0;
    double LastLogon = 0;
    int32_t TimeBias = 0;
    bool Banned = false; // banned from the server by an administrator
};

// The fields a member changes in the profile dialog.
struct TProfileChange {
    std::string FullName;
    std::string Contact;
    std::string About;
    int32_t TimeBias = 0;
    std::string NewPasswordHash; // empty: the password stays
};

// What one finished round or game adds to a member's statistics.
struct TStatsDelta {
    int32_t Tokens = 0;
    int32_t Points = 0;
    int32_t Statistic = 0;
    int32_t CaptionsSent = 0;
    int32_t CaptionsWon = 0;
};

// What a password check of a member needs.
struct TCredentials {
    int32_t Id = 0;
    std::string Name; // as stored
    std::string Hash;
};

// Cost of the password hash (libsodium crypto_pwhash_str); the stored hash records its own cost, so
// hashes made with any setting verify under every other.
struct TPasswordCost {
    unsigned long long OpsLimit;
    size_t MemLimit;
    static TPasswordCost Interactive();
    static TPasswordCost Minimal(); // for tests only
};

// The member accounts in one SQLite database. Every statement is parameterised. Not thread-safe: one
// thread uses it (the server's network thread, or the command line tool).
class TAccountStore {
public:
    // Opens or creates the database file, readable and writable by this user alone; throws
    // std::runtime_error on failure.
    explicit TAccountStore(const std::string& path, TPasswordCost cost = TPasswordCost::Interactive());
    ~TAccountStore();
    TAccountStore(const TAccountStore&) = delete;
    TAccountStore& operator=(const TAccountStore&) = delete;

    // Names are 1 to 20 printable characters without blanks; "self", "server" and "parser" are the
    // client's own source words and cannot be taken.
    static bool IsValidName(const std::string& name);
    // Passwords travel as a short text of 16: 1 to 16 characters.
    static bool IsValidPassword(const std::string& password);

    // Looks a member up by name, ignoring letter case.
    std::optional<TMember> Find(const std::string& name);
    std::optional<TMember> FindById(int32_t id);
    // The stored hash of the named member, for CheckPassword.
    std::optional<std::string> PasswordHash(const std::string& name);
    std::optional<TCredentials> Credentials(const std::string& name);
    // Verifies a password against a stored hash; safe to call from any thread.
    static bool CheckPassword(const std::string& hash, const std::string& password);

    // Creates a member; throws std::runtime_error when the name is taken or invalid.
    TMember Add(
        const std::string& name, const std::string& password, uint8_t kind, double now, int32_t timeBias);
    // As Add, with a hash made by Hash (which is slow, so callers may make it on another thread).
    TMember AddHashed(
        const std::string& name, const std::string& hash, uint8_t kind, double now, int32_t timeBias);
    // The stored form of a password; throws when it is invalid. Safe to call from any thread.
    std::string Hash(const std::string& password) const;
    // Throws when there is no such member or the password is invalid.
    void SetPassword(const std::string& name, const std::string& password);
    void RecordLogon(int32_t id, double now);
    void AddStats(int32_t id, const TStatsDelta& delta);
    void UpdateProfile(int32_t id, const TProfileChange& change);
    void SetPhotoUrl(int32_t id, const std::string& url);
    void SetBanned(int32_t id, bool banned);

private:
    sqlite3* FDb = nullptr;
    TPasswordCost FCost;
};

} // namespace oru
