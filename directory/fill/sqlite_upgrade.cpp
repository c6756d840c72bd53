#include "directory/fill/sqlite_upgrade.h"

#include "directory/store/entry_columns.h"
#include "directory/store/sqlite_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace rubricon::directory {

namespace {

namespace fs = std::filesystem;

// The earlier layouts: 1 kept ids in arrival order, 2 in reply order, both
// with an FTS5 index of their words; 3 indexed words under each place word.
// All kept the same entry columns.
constexpr std::int64_t kFirstVersion = 1;

// The earlier layouts listed entries by sort key and then by id; putting them in
// that order keeps equal names in the order their replies showed them.
const std::string kEarlierEntries = std::string("SELECT ") + kEntryReadColumns + " FROM entries ORDER BY sort_key, id";

StoreError NotADirectory(const std::string& path)
{
    return StoreError(path + " non \xC3\xA8 un database di rubricon-directory");
}

std::int64_t LayoutVersion(SqliteDb& db, const std::string& path)
{
    try {
        Statement version(db, "PRAGMA user_version");
        version.Step();
        return version.Integer(0);
    } catch (const StoreError&) {
        throw NotADirectory(path);
    }
}

// The upgraded file must be what the old one was to its readers: same mode, same owner.
void TakeModeAndOwner(const std::string& from, const std::string& to)
{
    struct stat old {};
    if (::stat(from.c_str(), &old) != 0 || ::chmod(to.c_str(), old.st_mode & 07777) != 0 ||
        ::chown(to.c_str(), old.st_uid, old.st_gid) != 0) {
        throw StoreError("impossibile dare a " + to + " i permessi e il proprietario di " + from + ": " +
                         std::strerror(errno));
    }
}

void RemoveFileAndJournal(const std::string& path)
{
    std::error_code ignored;
    fs::remove(path, ignored);
    fs::remove(path + "-journal", ignored);
    fs::remove(path + "-wal", ignored);
    fs::remove(path + "-shm", ignored);
}

std::int64_t CopyEntries(Statement& entries, const std::string& path, const std::string& into)
{
    std::int64_t moved = 0;
    SqliteStore store(into, SqliteDb::Mode::create);
    const std::unique_ptr<WriteBatch> batch = store.BeginWrites();
    // One statement reads the whole old file under one read lock, so no write slips in between.
    while (entries.Step()) {
        store.Put(Entry {entries.Text(kSurnameColumn), entries.Text(kGivenNameColumn), entries.Text(kStreetColumn),
                         entries.Text(kHouseNumberColumn), entries.Text(kCapColumn), entries.Text(kTownColumn),
                         entries.Text(kProvinceColumn), entries.Text(kRegionColumn), entries.Text(kPrefixColumn),
                         entries.Text(kNumberColumn), entries.Integer(kReverseConsentColumn) != 0});
        ++moved;
    }
    batch->Commit();
    if (store.Count() != moved) {
        throw StoreError("l'aggiornamento di " + path + " non ha ritrovato tutte le voci: il file resta com'era");
    }
    return moved;
}

} // namespace

std::optional<std::int64_t> UpgradeSqliteDirectory(const std::string& path)
{
    SqliteDb old(path, SqliteDb::Mode::existing);
    const std::int64_t version = LayoutVersion(old, path);
    if (version == kSqliteSchemaVersion) {
        return std::nullopt;
    }
    if (version < kFirstVersion || version > kSqliteSchemaVersion) {
        throw NotADirectory(path);
    }
    std::optional<Statement> entries;
    try {
        entries.emplace(old, kEarlierEntries);
    } catch (const StoreError&) {
        throw NotADirectory(path);
    }
    // Beside the old file, so that the rename that replaces it is atomic.
    const std::string upgraded = path + ".upgrade";
    RemoveFileAndJournal(upgraded);
    try {
        const std::int64_t moved = CopyEntries(*entries, path, upgraded);
        TakeModeAndOwner(path, upgraded);
        fs::rename(upgraded, path);
        return moved;
    } catch (...) {
        RemoveFileAndJournal(upgraded);
        throw;
    }
}

} // namespace rubricon::directory
