#pragma once

#include "directory/store/store_error.h"

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace rubricon::directory {

// One SQLite connection. Every value reaches SQL through a bound parameter.
class SqliteDb {
public:
    enum class Mode { existing, create };

    SqliteDb(const std::string& path, Mode mode);
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;
    ~SqliteDb();

    sqlite3* Handle() const { return m_db; }
    const std::string& Path() const { return m_path; }
    // Runs SQL text written in this program (never built from outside input).
    void Execute(const char* sql);
    [[noreturn]] void Fail(const std::string& what) const;

private:
    std::string m_path;
    sqlite3* m_db = nullptr;
};

class Statement {
public:
    Statement(SqliteDb& db, std::string_view sql);
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    Statement& Bind(int index, std::string_view text);
    Statement& Bind(int index, std::int64_t value);
    Statement& BindBlob(int index, std::string_view bytes);
    // True while a row is there to read.
    bool Step();
    // Makes the statement ready for new parameters.
    void Reset();

    std::string Text(int column) const;
    // The column's bytes, valid until the next Step or Reset.
    std::string_view Bytes(int column) const;
    std::int64_t Integer(int column) const;

private:
    SqliteDb& m_db;
    sqlite3_stmt* m_statement = nullptr;
};

// Commits when Commit() is called; rolls back when left otherwise.
class Transaction {
public:
    explicit Transaction(SqliteDb& db);
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    ~Transaction();
    void Commit();

private:
    SqliteDb& m_db;
    bool m_open = true;
};

// One read of the database: every statement run while it lives sees the same
// state, and none of them takes and gives back a read lock of its own.
class ReadSnapshot {
public:
    // begin and end are "BEGIN" and "COMMIT", prepared once by the caller.
    ReadSnapshot(Statement& begin, Statement& end);
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
    ~ReadSnapshot();

private:
    Statement& m_end;
};

} // namespace rubricon::directory
