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
    friend class PgConnection;

    struct Free {
        void operator()(pg_result* result) const;
    };
    std::unique_ptr<pg_result, Free> m_result;
};

// A prepared statement and its parameters, for statements sent together.
struct PgStatement {
    const char* name;
    std::string_view sql;
    std::vector<std::string> params;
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
    // The statements sent at once and answered in one round trip, each prepared once per connection.
    std::vector<PgResult> ExecuteTogether(const std::vector<PgStatement>& statements);
    // Sends statement without waiting for its reply, which the next call reads first and lets go,
    // failure included: for a read-only transaction's COMMIT, which cannot lose anything.
    void SendUnanswered(const PgStatement& statement);
    // Several statements written in this program (never built from outside input), no parameters.
    void ExecuteScript(const char* sql);
    // Ends a transaction that failed; a failure of its own is not reported.
    void RollBack();
    // The same for a load's steps, which take as long as the directory is large: neither this side
    // nor the server gives up on them. Only inside a transaction, which bounds the server's side.
    void ExecuteUnbounded(const char* sql);
    // COPY ... FROM STDIN (sql) of rows, already in COPY's text format.
    void Copy(const char* sql, std::string_view rows);

    // False once the connection broke: only a fresh one can go on.
    bool Usable() const { return !m_lost; }

private:
    PgResult Wait();
    // Sends what libpq still holds, waiting while the socket is full.
    void Flush();
    // Reads until libpq holds a whole result, or knows none is coming.
    void AwaitResult();
    // Waits for libpq to hold the next result of a pipeline; null between statements.
    pg_result* NextResult();
    // Sends statements (preparing those not prepared yet) and a sync point, in pipeline mode.
    void SendPipeline(const std::vector<const PgStatement*>& statements, std::vector<bool>& preparing);
    // Reads the unanswered statement's reply, if any, and leaves pipeline mode.
    void ReadUnanswered();
    void WaitForSocket(bool forWriting);
    [[noreturn]] void Lose(const std::string& why);

    pg_conn* m_connection = nullptr;
    std::chrono::seconds m_limit;
    std::chrono::steady_clock::time_point m_deadline;
    std::set<std::string> m_prepared;
    bool m_lost = false;
    bool m_unanswered = false;
};

} // namespace rubricon::directory
