#pragma once

#include "directory/store/store_error.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

namespace rubricon::directory {

// The connection to the server broke (or could not be made): a fresh
// connection may succeed where this one failed.
class ConnectionLost : public StoreError {
public:
    using StoreError::StoreError;
};

// The rows a statement returned, as text.
class PgResult {
public:
    explicit PgResult(pg_result* result);

    int Rows() const;
    std::string Text(int row, int column) const;
    // A bytea value's bytes (the server sends them in hex).
    std::string Bytes(int row, int column) const;
    bool IsNull(int row, int column) const;
    std::int64_t Integer(int row, int column) const;
    // How many rows an INSERT, UPDATE or DELETE changed.
    std::int64_t Changed() const;

private:
    struct Free {
        void operator()(pg_result* result) const;
    };
    std::unique_ptr<pg_result, Free> m_result;
};

// One libpq connection. No call waits longer than the limit given: a server
// that stops answering costs one limit, then the connection is given up.
class PgConnection {
public:
    // Throws ConnectionLost when the server cannot be reached within the limit.
    PgConnection(const std::string& uri, std::chrono::seconds limit);
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;
    ~PgConnection();

    // sql with $1, $2... bound to params, as text.
    PgResult Execute(std::string_view sql, const std::vector<std::string>& params = {});
    // The same, prepared once per connection under name.
    PgResult ExecutePrepared(const char* name, std::string_view sql, const std::vector<std::string>& params);
    // Several statements written in this program (never built from outside input), no parameters.
    void ExecuteScript(const char* sql);
    // The same for a load's steps, which take as long as the directory is large: neither this side
    // nor the server gives up on them. Only inside a transaction, which bounds the server's side.
    void ExecuteUnbounded(const char* sql);
    // COPY ... FROM STDIN (sql) of rows, already in COPY's text format.
    void Copy(const char* sql, std::string_view rows);

    // False once the connection broke: only a fresh one can go on.
    bool Usable() const { return !m_lost; }

private:
    PgResult Wait();
    void WaitForSocket(bool forWriting);
    [[noreturn]] void Lose(const std::string& why);

    pg_conn* m_connection = nullptr;
    std::chrono::seconds m_limit;
    std::chrono::steady_clock::time_point m_deadline;
    std::set<std::string> m_prepared;
    bool m_lost = false;
};

} // namespace rubricon::directory
