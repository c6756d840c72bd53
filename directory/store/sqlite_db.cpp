#include "directory/store/sqlite_db.h"

#include <grp.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace rubricon::directory {

namespace {

// How long a search waits for an import or removal holding the database
// before the service reports itself unavailable.
constexpr int kBusyTimeoutMs = 1000;

std::string UserName(uid_t uid)
{
    const passwd* user = ::getpwuid(uid);
    return user ? user->pw_name : std::to_string(uid);
}

std::string GroupName(gid_t gid)
{
    const group* found = ::getgrgid(gid);
    return found ? found->gr_name : std::to_string(gid);
}

// Why the system refused to open path, in words an administrator can act on:
// a file restored by root, say, belongs to root and the service cannot read it.
std::string WhyNotOpened(const std::string& path, int systemError)
{
    if (systemError != EACCES && systemError != EPERM && systemError != ENOENT) {
        return "";
    }
    // The file, or else the nearest folder above it that is there, is what refused.
    std::filesystem::path refusing = path;
    struct stat status {};
    while (::stat(refusing.c_str(), &status) != 0 && refusing.has_relative_path()) {
        refusing = refusing.parent_path();
    }
    if (systemError == ENOENT) {
        return refusing == std::filesystem::path(path) ? "" : " (il file non esiste)";
    }
    const std::string who = "; questo processo \xC3\xA8 dell'utente " + UserName(::geteuid());
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    const std::string owner = UserName(status.st_uid) + ":" + GroupName(status.st_gid) + " con permessi " + mode;
    if (refusing == std::filesystem::path(path)) {
        return " (permesso negato: il file \xC3\xA8 di " + owner + who + ")";
    }
    return " (permesso negato: la cartella " + refusing.string() + " \xC3\xA8 di " + owner + who + ")";
}

} // namespace

SqliteDb::SqliteDb(const std::string& path, Mode mode) : m_path(path)
{
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | (mode == Mode::create ? SQLITE_OPEN_CREATE : 0);
    if (sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr) != SQLITE_OK) {
        const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        const int systemError = m_db ? sqlite3_system_errno(m_db) : 0;
        sqlite3_close(m_db);
        m_db = nullptr;
        throw StoreError("impossibile aprire il database " + path + ": " + message + WhyNotOpened(path, systemError));
    }
    sqlite3_busy_timeout(m_db, kBusyTimeoutMs);
    sqlite3_extended_result_codes(m_db, 1);
}

SqliteDb::~SqliteDb()
{
    sqlite3_close_v2(m_db);
}

void SqliteDb::Execute(const char* sql)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) {
        Fail("errore del database");
    }
}

void SqliteDb::Fail(const std::string& what) const
{
    // A full disk shows as SQLITE_FULL when a write meets it, and as an I/O error when growing the
    // log's shared index does. SQLite cannot tell which of its two places filled up; df can.
    const int extended = sqlite3_extended_errcode(m_db);
    const int primary = extended & 0xff;
    const int systemError = sqlite3_system_errno(m_db);
    const bool noRoom = systemError == ENOSPC || systemError == EDQUOT;
    // Every connection, a reader's too, first maps 32 KB of the log's index
    // beside the file: a disk too full for that stops even a service that never writes.
    const auto indexUnmapped = [this] {
        struct stat index {};
        return ::stat((m_path + "-shm").c_str(), &index) != 0 || index.st_size < 32 * 1024;
    };
    if (noRoom &&
        (extended == SQLITE_IOERR_SHMOPEN || extended == SQLITE_IOERR_SHMSIZE || extended == SQLITE_IOERR_SHMMAP) &&
        indexUnmapped()) {
        const std::string folder = std::filesystem::path(m_path).parent_path().string();
        throw StoreError(what + ": disco pieno in " + (folder.empty() ? "." : folder) + ": servono 32 KB liberi per " +
                         "l'indice del registro, " + m_path + "-shm");
    }
    if (primary == SQLITE_FULL || (primary == SQLITE_IOERR && noRoom)) {
        throw StoreError(what + ": disco pieno, nella cartella del database o in quella dei file temporanei di SQLite");
    }
    throw StoreError(what + ": " + sqlite3_errmsg(m_db));
}

Statement::Statement(SqliteDb& db, std::string_view sql) : m_db(db)
{
    if (sqlite3_prepare_v2(db.Handle(), sql.data(), static_cast<int>(sql.size()), &m_statement, nullptr) != SQLITE_OK) {
        db.Fail("errore del database");
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_statement);
}

Statement& Statement::Bind(int index, std::string_view text)
{
    if (sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        m_db.Fail("errore del database");
    }
    return *this;
}

Statement& Statement::BindBlob(int index, std::string_view bytes)
{
    if (sqlite3_bind_blob(m_statement, index, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) !=
        SQLITE_OK) {
        m_db.Fail("errore del database");
    }
    return *this;
}

Statement& Statement::Bind(int index, std::int64_t value)
{
    if (sqlite3_bind_int64(m_statement, index, value) != SQLITE_OK) {
        m_db.Fail("errore del database");
    }
    return *this;
}

bool Statement::Step()
{
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    // Reset so the statement is usable again once the database is back.
    sqlite3_reset(m_statement);
    m_db.Fail("errore del database");
}

void Statement::Reset()
{
    sqlite3_reset(m_statement);
    sqlite3_clear_bindings(m_statement);
}

std::string Statement::Text(int column) const
{
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, column));
    return text ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                : std::string();
}

std::string_view Statement::Bytes(int column) const
{
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(m_statement, column));
    return bytes ? std::string_view(bytes, static_cast<std::size_t>(sqlite3_column_bytes(m_statement, column)))
                 : std::string_view();
}

std::int64_t Statement::Integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

Transaction::Transaction(SqliteDb& db) : m_db(db)
{
    m_db.Execute("BEGIN IMMEDIATE");
}

Transaction::~Transaction()
{
    if (m_open) {
        // Nothing to report from here: the error that left the scope is the one that counts.
        sqlite3_exec(m_db.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::Commit()
{
    m_db.Execute("COMMIT");
    m_open = false;
}

ReadSnapshot::ReadSnapshot(Statement& begin, Statement& end) : m_end(end)
{
    begin.Reset();
    begin.Step();
    begin.Reset();
}

ReadSnapshot::~ReadSnapshot()
{
    // Ending a read cannot fail in a way that would change what was read.
    try {
        m_end.Reset();
        m_end.Step();
    } catch (const StoreError&) {
    }
    m_end.Reset();
}

} // namespace rubricon::directory
