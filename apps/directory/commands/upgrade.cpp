/*
 * Registers the upgrade subcommand and, when it is chosen, brings one database to the current
 * version through the PostgreSQL or the SQLite routine, picked from the form of the location.
 * Parsing fills a shared options object first, and the callback then reads it. The routine's
 * optional result decides which of two messages is printed.
 */
#include "directory_cli/commands/upgrade.h"

#include "directory/fill/postgres_upgrade.h"
#include "directory/fill/sqlite_upgrade.h"
#include "directory/store/open_store.h"
#include "directory_cli/command_line.h"
#include "directory_cli/commands/database.h"
#include "engine/text/errors.h"

#include <memory>
#include <optional>

namespace rubricon::directory {

namespace {

struct UpgradeOptions {
    std::string db = DefaultDatabasePath();
};

void Upgrade(const UpgradeOptions& options, std::ostream& out)
{
    const std::string& path = options.db;
    const bool postgres = IsPostgresLocation(path);
    if (!postgres) {
        RefuseMissingDatabase(path);
    }
    const std::optional<std::int64_t> moved = postgres ? UpgradePostgresDirectory(path) : UpgradeSqliteDirectory(path);
    // The messages print this form instead of path, since a location can carry a password.
    const std::string shown = LocationForMessages(path);
    // The test is on presence, not on the number: a count of 0 still reports an upgrade, with "0
    // voci".
    if (moved) {
        out << "Aggiornato " << shown << " alla versione attuale: " << *moved << " voci.\n";
    } else {
        out << shown << " \xC3\xA8 gi\xC3\xA0 alla versione attuale: nulla da aggiornare.\n";
    }
}

} // namespace

void AddUpgrade(CLI::App& program, std::ostream& out)
{
    // The callback runs after this function has returned, so it shares ownership of the options;
    // out is captured by reference and must outlive the parsing.
    const auto options = std::make_shared<UpgradeOptions>();
    CLI::App* upgrade = program.add_subcommand("upgrade", "aggiorna un database di una versione precedente");
    upgrade->footer(
        "Porta il database alla versione attuale senza perdere nessuna voce. Un file SQLite nuovo si\n"
        "scrive accanto al vecchio e lo sostituisce solo alla fine, con gli stessi permessi e proprietario.\n"
        "Su PostgreSQL le nuove tabelle si costruiscono accanto alle vecchie, nello schema\n"
        "rubricon_upgrade, mentre i servizi continuano a cercare nelle vecchie e le scritture aspettano;\n"
        "una sola transazione le mette poi al loro posto. Se qualcosa non riesce il vecchio database resta\n"
        "com'era. Un database gi\xC3\xA0 aggiornato non viene toccato.");
    AddDatabaseOption(*upgrade, options->db);
    upgrade->callback([options, &out] { Upgrade(*options, out); });
}

} // namespace rubricon::directory
