#include "directory/store/pg_connection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>

namespace rubricon::directory {

namespace {

std::string Trimmed(const char* message)
{
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

// What libpq takes for a statement's parameters: pointers into params, which must outlive them.
std::vector<const char*> ParamValues(const std::vector<std::string>& params)
{
    std::vector<const char*> values;
    for (const std::string& param : params) {
        values.push_back(param.c_str());
    }
    return values;
}

} // namespace

void PgResult::Free::operator()(pg_result* result) const
{
    PQclear(result);
}

PgResult::PgResult(pg_result* result) : m_result(result) {}

int PgResult::Rows() const
{
    return PQntuples(m_result.get());
}

std::string PgResult::Text(int row, int column) const
{
    return std::string(PQgetvalue(m_result.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(m_result.get(), row, column)));
}

std::string PgResult::Bytes(int row, int column) const
{
    const std::string_view hex(PQgetvalue(m_result.get(), row, column),
                               static_cast<std::size_t>(PQgetlength(m_result.get(), row, column)));
    auto nibble = [](char digit) { return digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10; };
    std::string bytes;
    // "\x" and then two hex digits a byte.
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 2; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<char>(nibble(hex[i]) << 4 | nibble(hex[i + 1])));
    }
    return bytes;
}

bool PgResult::IsNull(int row, int column) const
{
    return PQgetisnull(m_result.get(), row, column) != 0;
}

std::int64_t PgResult::Integer(int row, int column) const
{
    return std::stoll(Text(row, column));
}

std::int64_t PgResult::Changed() const
{
    const char* count = PQcmdTuples(m_result.get());
    return *count ? std::stoll(count) : 0;
}

PgConnection::PgConnection(const std::string& uri, std::chrono::seconds limit) : m_limit(limit)
{
    const std::string connectTimeout = std::to_string(limit.count());
    const std::string userTimeout = std::to_string(std::chrono::milliseconds(limit).count());
    // Keywords before dbname are defaults the URI may override; those after it always hold.
    const char* const keywords[] = {
        "connect_timeout",  "keepalives",       "keepalives_idle", "keepalives_interval", "keepalives_count",
        "tcp_user_timeout", "application_name", "dbname",          "client_encoding",     nullptr};
    const char* const values[] = {connectTimeout.c_str(), "1",         "10",   "5",    "3", userTimeout.c_str(),
                                  "rubricon-directory",   uri.c_str(), "UTF8", nullptr};
    m_connection = PQconnectdbParams(keywords, values, 1);
    if (m_connection == nullptr) {
        throw ConnectionLost("impossibile collegarsi al server PostgreSQL: memoria esaurita");
    }
    if (PQstatus(m_connection) != CONNECTION_OK) {
        const std::string message = Trimmed(PQerrorMessage(m_connection));
        PQfinish(m_connection);
        m_connection = nullptr;
        throw ConnectionLost("impossibile collegarsi al server PostgreSQL: " + message);
    }
    try {
        // A request never waits on a socket, and the server gives up a statement when this side would.
        if (PQsetnonblocking(m_connection, 1) != 0) {
            Lose("impossibile usare la connessione senza attese");
        }
        // Sorting a load's rows needs more than the default work_mem. The statements are
        // prepared once and planned once: their plans do not depend on the values they are given.
        Execute(
            "SELECT set_config('statement_timeout', $1, false), set_config('work_mem', '32MB', false), "
            "set_config('plan_cache_mode', 'force_generic_plan', false)",
            {std::to_string(limit.count()) + "s"});
    } catch (...) {
        PQfinish(m_connection);
        throw;
    }
}

PgConnection::~PgConnection()
{
    PQfinish(m_connection);
}

void PgConnection::Lose(const std::string& why)
{
    m_lost = true;
    throw ConnectionLost("connessione al server PostgreSQL persa: " + why);
}

void PgConnection::WaitForSocket(bool forWriting)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
        // The server may still be working on the statement: this connection cannot be trusted again.
        m_lost = true;
        throw StoreError("il server PostgreSQL non ha risposto entro " + std::to_string(m_limit.count()) + " secondi");
    }
    pollfd socket {PQsocket(m_connection), static_cast<short>(POLLIN | (forWriting ? POLLOUT : 0)), 0};
    if (::poll(&socket, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) {
        Lose("attesa sul socket fallita");
    }
}

void PgConnection::Flush()
{
    for (int flushed; (flushed = PQflush(m_connection)) != 0;) {
        if (flushed < 0) {
            Lose(Trimmed(PQerrorMessage(m_connection)));
        }
        WaitForSocket(true);
        if (PQconsumeInput(m_connection) == 0) {
            Lose(Trimmed(PQerrorMessage(m_connection)));
        }
    }
}

void PgConnection::AwaitResult()
{
    while (PQisBusy(m_connection)) {
        WaitForSocket(false);
        if (PQconsumeInput(m_connection) == 0) {
            Lose(Trimmed(PQerrorMessage(m_connection)));
        }
    }
}

PgResult PgConnection::Wait()
{
    // Sends what is still queued, then reads until libpq has the whole reply.
    Flush();
    AwaitResult();
    // The last result counts, but the first error is the one to report.
    PgResult kept(nullptr);
    std::string error;
    for (PGresult* result; (result = PQgetResult(m_connection)) != nullptr;) {
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && error.empty()) {
            error = Trimmed(PQresultErrorMessage(result));
        }
        kept = PgResult(result);
        AwaitResult();
    }
    if (PQstatus(m_connection) != CONNECTION_OK) {
        Lose(error.empty() ? Trimmed(PQerrorMessage(m_connection)) : error);
    }
    if (!error.empty()) {
        throw StoreError("errore del database: " + error);
    }
    return kept;
}

pg_result* PgConnection::NextResult()
{
    AwaitResult();
    return PQgetResult(m_connection);
}

void PgConnection::SendPipeline(const std::vector<const PgStatement*>& statements, std::vector<bool>& preparing)
{
    if (PQenterPipelineMode(m_connection) == 0) {
        Lose(Trimmed(PQerrorMessage(m_connection)));
    }
    for (const PgStatement* statement : statements) {
        preparing.push_back(!m_prepared.contains(statement->name));
        if (preparing.back()) {
            if (!PQsendPrepare(m_connection, statement->name, std::string(statement->sql).c_str(),
                               static_cast<int>(statement->params.size()), nullptr)) {
                Lose(Trimmed(PQerrorMessage(m_connection)));
            }
            m_prepared.insert(statement->name);
        }
        const std::vector<const char*> values = ParamValues(statement->params);
        if (!PQsendQueryPrepared(m_connection, statement->name, static_cast<int>(values.size()), values.data(), nullptr,
                                 nullptr, 0)) {
            Lose(Trimmed(PQerrorMessage(m_connection)));
        }
    }
    if (PQpipelineSync(m_connection) == 0) {
        Lose(Trimmed(PQerrorMessage(m_connection)));
    }
    Flush();
}

std::vector<PgResult> PgConnection::ExecuteTogether(const std::vector<PgStatement>& statements)
{
    ReadUnanswered();
    m_deadline = std::chrono::steady_clock::now() + m_limit;
    std::vector<const PgStatement*> sent;
    for (const PgStatement& statement : statements) {
        sent.push_back(&statement);
    }
    std::vector<bool> preparing;
    SendPipeline(sent, preparing);
    // Every result up to the sync point is read, whatever failed; the first error is the one to report.
    std::vector<PgResult> results;
    std::string error;
    auto keepError = [&](pg_result* result) {
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_PIPELINE_ABORTED &&
            error.empty()) {
            error = Trimmed(PQresultErrorMessage(result));
        }
    };
    for (std::size_t i = 0; i < sent.size(); ++i) {
        if (preparing[i]) {
            const PgResult prepared(NextResult());
            keepError(prepared.m_result.get());
            NextResult();
        }
        PgResult result(NextResult());
        keepError(result.m_result.get());
        NextResult();
        results.push_back(std::move(result));
    }
    const PgResult sync(NextResult());
    if (PQresultStatus(sync.m_result.get()) != PGRES_PIPELINE_SYNC || PQexitPipelineMode(m_connection) == 0) {
        Lose(Trimmed(PQerrorMessage(m_connection)));
    }
    if (!error.empty()) {
        // A statement prepared in the failed pipeline may not exist: only a fresh connection is sure.
        m_lost = true;
        throw StoreError("errore del database: " + error);
    }
    return results;
}

void PgConnection::SendUnanswered(const PgStatement& statement)
{
    ReadUnanswered();
    m_deadline = std::chrono::steady_clock::now() + m_limit;
    std::vector<bool> preparing;
    SendPipeline({&statement}, preparing);
    m_unanswered = true;
}

void PgConnection::ReadUnanswered()
{
    if (!m_unanswered) {
        return;
    }
    m_unanswered = false;
    m_deadline = std::chrono::steady_clock::now() + m_limit;
    for (bool synced = false; !synced;) {
        pg_result* result = NextResult();
        synced = result != nullptr && PQresultStatus(result) == PGRES_PIPELINE_SYNC;
        PQclear(result);
    }
    if (PQexitPipelineMode(m_connection) == 0 || PQstatus(m_connection) != CONNECTION_OK) {
        Lose(Trimmed(PQerrorMessage(m_connection)));
    }
}

PgResult PgConnection::Execute(std::string_view sql, const std::vector<std::string>& params)
{
    ReadUnanswered();
    m_deadline = std::chrono::steady_clock::now() + m_limit;
    const std::vector<const char*> values = ParamValues(params);
    if (!PQsendQueryParams(m_connection, std::string(sql).c_str(), static_cast<int>(values.size()), nullptr,
                           values.data(), nullptr, nullptr, 0)) {
        Lose(Trimmed(PQerrorMessage(m_connection)));
    }
    return Wait();
}

PgResult PgConnection::ExecutePrepared(const char* name, std::string_view sql, const std::vector<std::string>& params)
{
    ReadUnanswered();
    m_deadline = std::chrono::steady_clock::now() + m_limit;
    if (!m_prepared.contains(name)) {
        if (!PQsendPrepare(m_connection, name, std::string(sql).c_str(), static_cast<int>(params.size()), nullptr)) {
            Lose(Trimmed(PQerrorMessage(m_connection)));
        }
        Wait();
        m_prepared.insert(name);
    }
    const std::vector<const char*> values = ParamValues(params);
    if (!PQsendQueryPrepared(m_connection, name, static_cast<int>(values.size()), values.data(), nullptr, nullptr, 0)) {
        Lose(Trimmed(PQerrorMessage(m_connection)));
    }
    return Wait();
}

void PgConnection::ExecuteUnbounded(const char* sql)
{
    ReadUnanswered();
    ExecuteScript("SET LOCAL statement_timeout = 0");
    // A day: longer than any load, shorter than poll's limit.
    m_deadline = std::chrono::steady_clock::now() + std::chrono::hours(24);
    if (!PQsendQuery(m_connection, sql)) {
        Lose(Trimmed(PQerrorMessage(m_connection)));
    }
    Wait();
}

void PgConnection::Copy(const char* sql, std::string_view rows)
{
    ReadUnanswered();
    m_deadline = std::chrono::steady_clock::now() + m_limit;
    if (!PQsendQuery(m_connection, sql)) {
        Lose(Trimmed(PQerrorMessage(m_connection)));
    }
    AwaitResult();
    PGresult* started = PQgetResult(m_connection);
    if (PQresultStatus(started) != PGRES_COPY_IN) {
        // The server refused the COPY; the rest of its results are read before the connection is used again.
        const std::string error = Trimmed(PQresultErrorMessage(started));
        PQclear(started);
        Wait();
        throw StoreError("errore del database: " + error);
    }
    PQclear(started);
    // Pieces of the rows until libpq holds them all, waiting while its buffer is full.
    constexpr std::size_t kPiece = 1 << 16;
    while (!rows.empty()) {
        const std::string_view piece = rows.substr(0, kPiece);
        const int queued = PQputCopyData(m_connection, piece.data(), static_cast<int>(piece.size()));
        if (queued < 0) {
            Lose(Trimmed(PQerrorMessage(m_connection)));
        }
        if (queued == 0) {
            WaitForSocket(true);
            if (PQconsumeInput(m_connection) == 0 || PQflush(m_connection) < 0) {
                Lose(Trimmed(PQerrorMessage(m_connection)));
            }
            continue;
        }
        rows.remove_prefix(piece.size());
    }
    for (int ended; (ended = PQputCopyEnd(m_connection, nullptr)) != 1;) {
        if (ended < 0) {
            Lose(Trimmed(PQerrorMessage(m_connection)));
        }
        WaitForSocket(true);
    }
    Wait();
}

void PgConnection::RollBack()
{
    if (!m_lost) {
        try {
            Execute("ROLLBACK");
        } catch (const StoreError&) {
            // The error that ended the transaction is the one to report; a broken connection takes it along.
        }
    }
}

void PgConnection::ExecuteScript(const char* sql)
{
    ReadUnanswered();
    m_deadline = std::chrono::steady_clock::now() + m_limit;
    if (!PQsendQuery(m_connection, sql)) {
        Lose(Trimmed(PQerrorMessage(m_connection)));
    }
    Wait();
}

} // namespace rubricon::directory
