#include "directory/fill/postgres_upgrade.h"

#include "directory/store/entry_columns.h"
#include "directory/store/open_store.h"
#include "directory/store/pg_connection.h"
#include "directory/store/postgres_store.h"

namespace rubricon::directory {

namespace {

// Where the new layout is built; no directory of this program uses the name for anything else.
constexpr const char* kUpgradeSchema = "rubricon_upgrade";

// How long the upgrade waits for a writer of the old layout to finish, and for each of its own statements.
constexpr std::chrono::seconds kLimit {60};

// The tables of the current layout, moved into the directory's schema at the end.
constexpr const char* kCurrentTables[] = {"directory_schema", "entries", "places", "place_words", "postings"};

// Old entries read from the cursor at once.
constexpr int kFetchRows = 20'000;

StoreError NotADirectory(const std::string& uri)
{
    return StoreError(LocationForMessages(uri) + " non \xC3\xA8 un database di rubricon-directory");
}

std::string QuotedName(const std::string& name)
{
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    }
    return quoted + "\"";
}

// The same database, its connections working in the upgrade's schema.
std::string InUpgradeSchema(const std::string& uri)
{
    return uri + (uri.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + kUpgradeSchema;
}

void DropUpgradeSchema(PgConnection& connection)
{
    connection.ExecuteScript("DROP SCHEMA IF EXISTS rubricon_upgrade CASCADE");
}

void RollBack(PgConnection& connection)
{
    connection.RollBack();
    if (connection.Usable()) {
        try {
            DropUpgradeSchema(connection);
        } catch (const StoreError&) {
            // The first error is the one to report; a later upgrade drops what is left of the schema.
        }
    }
}

std::int64_t CopyEntries(PgConnection& old, const std::string& uri)
{
    PostgresStore upgraded(InUpgradeSchema(uri), StoreMode::create);
    const std::unique_ptr<WriteBatch> batch = upgraded.BeginWrites();
    // The earlier layouts listed entries by sort key and then by id; putting them in
    // that order keeps equal names in the order their replies showed them.
    old.Execute(std::string("DECLARE earlier NO SCROLL CURSOR FOR SELECT ") + kEntryReadColumns +
                " FROM entries ORDER BY sort_key, id");
    const std::string fetch = "FETCH " + std::to_string(kFetchRows) + " FROM earlier";
    std::int64_t moved = 0;
    for (;;) {
        const PgResult rows = old.Execute(fetch);
        for (int row = 0; row < rows.Rows(); ++row) {
            upgraded.Put(
                Entry {rows.Text(row, kSurnameColumn), rows.Text(row, kGivenNameColumn), rows.Text(row, kStreetColumn),
                       rows.Text(row, kHouseNumberColumn), rows.Text(row, kCapColumn), rows.Text(row, kTownColumn),
                       rows.Text(row, kProvinceColumn), rows.Text(row, kRegionColumn), rows.Text(row, kPrefixColumn),
                       rows.Text(row, kNumberColumn), rows.Text(row, kReverseConsentColumn) == "t"});
        }
        moved += rows.Rows();
        if (rows.Rows() < kFetchRows) {
            break;
        }
    }
    old.Execute("CLOSE earlier");
    batch->Commit();
    if (upgraded.Count() != moved) {
        throw StoreError("l'aggiornamento di " + LocationForMessages(uri) +
                         " non ha ritrovato tutte le voci: il database resta com'era");
    }
    return moved;
}

} // namespace

std::optional<std::int64_t> UpgradePostgresDirectory(const std::string& uri)
{
    PgConnection old(uri, kLimit);
    if (old.Execute("SELECT to_regclass('directory_schema') IS NOT NULL").Text(0, 0) != "t") {
        throw NotADirectory(uri);
    }
    const std::int64_t version = old.Execute("SELECT max(version) FROM directory_schema").Integer(0, 0);
    if (version == kPostgresSchemaVersion) {
        return std::nullopt;
    }
    if (version < 1 || version > kPostgresSchemaVersion) {
        throw NotADirectory(uri);
    }
    const std::string schema = QuotedName(old.Execute("SELECT current_schema()").Text(0, 0));
    // What an interrupted upgrade left is thrown away.
    DropUpgradeSchema(old);
    old.ExecuteScript("CREATE SCHEMA rubricon_upgrade");
    old.Execute("BEGIN");
    try {
        // Searches go on reading the old tables; writers wait, so that no
        // change, an erasure least of all, is made to a copy about to go.
        old.Execute("LOCK TABLE entries IN SHARE MODE");
        const std::int64_t moved = CopyEntries(old, uri);
        std::string swap = "DROP TABLE entries, directory_schema;\n";
        for (const char* table : kCurrentTables) {
            swap += std::string("ALTER TABLE rubricon_upgrade.") + table + " SET SCHEMA " + schema + ";\n";
        }
        swap += "DROP SCHEMA rubricon_upgrade;\nCOMMIT;\n";
        old.ExecuteScript(swap.c_str());
        return moved;
    } catch (const StoreError&) {
        RollBack(old);
        throw;
    }
}

} // namespace rubricon::directory
