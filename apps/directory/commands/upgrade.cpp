#include "directory_cli/commands/upgrade.h"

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
    if (IsPostgresLocation(path)) {
        out << "Il database " << LocationForMessages(path)
            << " \xC3\xA8 PostgreSQL: solo i file SQLite hanno bisogno di aggiornamenti.\n";
        return;
    }
    RefuseMissingDatabase(path);
    const std::optional<std::int64_t> moved = UpgradeSqliteDirectory(path);
    if (moved) {
        out << "Aggiornato " << path << " alla versione attuale: " << *moved << " voci.\n";
    } else {
        out << path << " \xC3\xA8 gi\xC3\xA0 alla versione attuale: nulla da aggiornare.\n";
    }
}

} // namespace

void AddUpgrade(CLI::App& program, std::ostream& out)
{
    const auto options = std::make_shared<UpgradeOptions>();
    CLI::App* upgrade = program.add_subcommand("upgrade", "aggiorna un file di una versione precedente");
    upgrade->footer(
        "Porta il file SQLite alla versione attuale senza perdere nessuna voce. Il nuovo file si scrive\n"
        "accanto al vecchio e lo sostituisce solo alla fine, con gli stessi permessi e proprietario; se\n"
        "qualcosa non riesce il vecchio file resta com'era. Un file gi\xC3\xA0 aggiornato non viene toccato.");
    AddDatabaseOption(*upgrade, options->db);
    upgrade->callback([options, &out] { Upgrade(*options, out); });
}

} // namespace rubricon::directory
