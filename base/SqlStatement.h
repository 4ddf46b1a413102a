#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace oru {

// A failure of SQLite: its result code and its message, after the prefix its owner gave.
struct TSqlError : std::runtime_error {
    TSqlError(int code, const std::string& message)
        : std::runtime_error(message)
        , Code(code)
    {
    }
    int Code;
};

// One prepared statement, finalised when it goes out of scope. Values are only ever bound, never
// written into the text. Every failure throws TSqlError with the prefix (the account store says
// "database: ").
class TSqlStatement {
public:
    TSqlStatement(sqlite3* db, const char* sql, const char* prefix = "")
        : FDb(db)
        , FPrefix(prefix)
    {
        Check(sqlite3_prepare_v2(db, sql, -1, &FStmt, nullptr));
    }
    ~TSqlStatement() { sqlite3_finalize(FStmt); }
    TSqlStatement(const TSqlStatement&) = delete;
    TSqlStatement& operator=(const TSqlStatement&) = delete;

    TSqlStatement& Bind(int index, const std::string& text)
    {
        Check(sqlite3_bind_text(FStmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    TSqlStatement& Bind(int index, int64_t value)
    {
        Check(sqlite3_bind_int64(FStmt, index, value));
        return *this;
    }
    TSqlStatement& Bind(int index, int32_t value) { return Bind(index, static_cast<int64_t>(value)); }
    TSqlStatement& Bind(int index, double value)
    {
        Check(sqlite3_bind_double(FStmt, index, value));
        return *this;
    }
    // An empty text is stored as NULL.
    TSqlStatement& BindOrNull(int index, const std::string& text)
    {
        if (text.empty()) {
            Check(sqlite3_bind_null(FStmt, index));
            return *this;
        }
        return Bind(index, text);
    }
    // Ready to run again with new values.
    void Reset()
    {
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
    }
    // True while a row is there.
    bool Step()
    {
        const int rc = sqlite3_step(FStmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            Check(rc);
        return false;
    }
    int64_t Int(int column) const { return sqlite3_column_int64(FStmt, column); }
    double Real(int column) const { return sqlite3_column_double(FStmt, column); }
    std::string Text(int column) const
    {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, column));
        return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(FStmt, column)))
                    : std::string();
    }

private:
    void Check(int rc) const
    {
        if (rc != SQLITE_OK)
            throw TSqlError(rc, FPrefix + sqlite3_errmsg(FDb));
    }

    sqlite3* FDb;
    std::string FPrefix;
    sqlite3_stmt* FStmt = nullptr;
};

// Runs statements that take no values and return no rows (the schema, pragmas, transactions).
inline void SqlExec(sqlite3* db, const char* sql, const char* prefix = "")
{
    char* message = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        const std::string text = message ? message : sqlite3_errstr(rc);
        sqlite3_free(message);
        throw TSqlError(rc, prefix + text);
    }
}

} // namespace oru
