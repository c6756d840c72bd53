/*
 * Keeps calls in one SQLite table, a row per call, so that they outlast the run. Add writes a row
 * when a call opens and returns its id; Update and SetHolder use that id to fill in the call's
 * progress and the other party's details. All reads the rows back into calls, while Prune and
 * Clear delete them. Every method works through the one connection in m_db, on which the row id
 * and the change count are also read back.
 */
#include "engine/calls/call_store.h"

#include "directory/store/sqlite_db.h"
#include "engine/platform/platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace rubricon {

namespace {

using directory::SqliteDb;
using directory::Statement;
using directory::Transaction;

// An existing table is left as it is, so a column added here does not reach older files. The
// columns from name on need their defaults because Add leaves them out.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS calls ("
    " id INTEGER PRIMARY KEY,"
    " started_at INTEGER NOT NULL,"
    " time TEXT NOT NULL,"
    " outgoing INTEGER NOT NULL,"
    " state INTEGER NOT NULL,"
    " number TEXT NOT NULL,"
    " own_number TEXT NOT NULL,"
    " answered INTEGER NOT NULL,"
    " seconds INTEGER NOT NULL,"
    " name TEXT NOT NULL DEFAULT '',"
    " town TEXT NOT NULL DEFAULT '',"
    " cap TEXT NOT NULL DEFAULT '',"
    " address TEXT NOT NULL DEFAULT '',"
    " map_link TEXT NOT NULL DEFAULT '')";

constexpr std::int64_t kSecondsPerDay = 24 * 60 * 60;

// The folder and the file private to the user before SQLite opens the file, so that no other user ever reads it.
std::string PrivateFile(const std::string& path)
{
    const std::filesystem::path file(path);
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path());
        ::chmod(file.parent_path().c_str(), 0700);
    }
    // Without O_TRUNC a file already there keeps its calls; a new one starts empty, which SQLite
    // takes as an empty database.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd >= 0) {
        ::close(fd);
    }
    return path;
}

} // namespace

CallStore::CallStore(const std::string& path)
    : m_db(std::make_unique<SqliteDb>(PrivateFile(path), SqliteDb::Mode::create))
{
    // Removed rows are overwritten with zeros in the file and its journal, not merely unlinked.
    m_db->Execute("PRAGMA secure_delete = ON");
    m_db->Execute(kSchema);
}

CallStore::~CallStore() = default;

// startedAt counts seconds, the unit Prune reckons in.
std::int64_t CallStore::Add(const Call& call, std::int64_t startedAt)
{
    Statement insert(*m_db,
                     "INSERT INTO calls (started_at, time, outgoing, state, number, own_number, answered, "
                     "seconds) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    insert.Bind(1, startedAt)
        .Bind(2, call.time)
        .Bind(3, std::int64_t {call.direction == Call::Direction::outgoing})
        .Bind(4, static_cast<std::int64_t>(call.state))
        .Bind(5, call.number)
        .Bind(6, call.ownNumber)
        .Bind(7, std::int64_t {call.answered})
        .Bind(8, std::int64_t {call.durationSeconds});
    insert.Step();
    // The id column is the table's rowid, and this function reports the connection's latest
    // insert, so no other insert on m_db may come between. Ids can come back: after Clear the next
    // row gets 1 again, so ids held from before must be dropped.
    Statement id(*m_db, "SELECT last_insert_rowid()");
    id.Step();
    return id.Integer(0);
}

// Writes just what later events change; time, numbers and direction stay as Add stored them. An id
// whose row is gone matches nothing and changes nothing.
void CallStore::Update(std::int64_t id, const Call& call)
{
    Statement update(*m_db, "UPDATE calls SET state = ?, answered = ?, seconds = ? WHERE id = ?");
    update.Bind(1, static_cast<std::int64_t>(call.state))
        .Bind(2, std::int64_t {call.answered})
        .Bind(3, std::int64_t {call.durationSeconds})
        .Bind(4, id);
    update.Step();
}

void CallStore::SetHolder(std::int64_t id, const Contact& holder)
{
    Statement update(*m_db, "UPDATE calls SET name = ?, town = ?, cap = ?, address = ?, map_link = ? WHERE id = ?");
    update.Bind(1, holder.name)
        .Bind(2, holder.town)
        .Bind(3, holder.cap)
        .Bind(4, holder.address)
        .Bind(5, holder.mapLink)
        .Bind(6, id);
    update.Step();
}

std::vector<StoredCall> CallStore::All()
{
    // Newest first; among calls of the same second, the higher id leads.
    Statement select(*m_db,
                     "SELECT id, started_at, time, outgoing, state, number, own_number, answered, seconds, "
                     "name, town, cap, address, map_link FROM calls ORDER BY started_at DESC, id DESC");
    std::vector<StoredCall> calls;
    while (select.Step()) {
        StoredCall stored;
        stored.id = select.Integer(0);
        stored.startedAt = select.Integer(1);
        // The row id stands in for the serial, which is not stored. It differs between rows but is
        // numbered apart from CallGrouping's serials, so the two must not be compared.
        stored.call.serial = static_cast<std::uint64_t>(stored.id);
        stored.call.time = select.Text(2);
        stored.call.direction = select.Integer(3) != 0 ? Call::Direction::outgoing : Call::Direction::incoming;
        // States are stored by position, ringing 0 to ended 3, so reordering the enum would change
        // what old rows mean, and ended must stay last as the upper bound. A stored 4 or -1 reads
        // as ended.
        const auto state = select.Integer(4);
        // A call still open when the program ended will never hear its end.
        stored.call.state = state >= 0 && state <= static_cast<std::int64_t>(Call::State::ended)
                                ? static_cast<Call::State>(state)
                                : Call::State::ended;
        stored.call.number = select.Text(5);
        stored.call.ownNumber = select.Text(6);
        stored.call.answered = select.Integer(7) != 0;
        stored.call.durationSeconds = static_cast<long>(select.Integer(8));
        stored.holder.name = select.Text(9);
        // SetHolder does not store the holder's phone; the call's number supplies it.
        stored.holder.phone = stored.call.number;
        stored.holder.town = select.Text(10);
        stored.holder.cap = select.Text(11);
        stored.holder.address = select.Text(12);
        stored.holder.mapLink = select.Text(13);
        calls.push_back(std::move(stored));
    }
    return calls;
}

int CallStore::Prune(std::int64_t now, int days)
{
    Statement prune(*m_db, "DELETE FROM calls WHERE started_at < ?");
    // With now 1000000 and 7 days the limit is 1000000 - 604800 = 395200; a call started exactly
    // then stays.
    prune.Bind(1, now - std::int64_t {days} * kSecondsPerDay);
    prune.Step();
    // Counts the rows of the connection's latest completed write, so it has to follow the DELETE
    // directly.
    Statement changes(*m_db, "SELECT changes()");
    changes.Step();
    return static_cast<int>(changes.Integer(0));
}

void CallStore::Clear()
{
    {
        // The inner block ends the transaction before VACUUM, which SQLite refuses to run inside
        // one.
        Transaction transaction(*m_db);
        m_db->Execute("DELETE FROM calls");
        transaction.Commit();
    }
    // The file shrinks to what is left, so that no freed page keeps an old call.
    m_db->Execute("VACUUM");
}

std::string CallStorePath()
{
    // Only builds the path; the folder is made once a CallStore opens it.
    return (std::filesystem::path(UserDataFolder()) / "rubricon" / "chiamate.sqlite").string();
}

} // namespace rubricon
