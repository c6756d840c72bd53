/*
 * Holds what the commands share about the database: the --db option, the refusals and the making
 * of its folder. The refusals throw, and a command calls them before it opens a store, so a
 * refused command has written nothing.
 */
#include "directory_cli/commands/database.h"

#include "directory/fill/import_space.h"
#include "directory/store/open_store.h"
#include "directory/store/store_error.h"
#include "directory_cli/service_installation.h"
#include "engine/text/errors.h"

#include <unistd.h>

#include <filesystem>
#include <optional>

namespace rubricon::directory {

// CLI11 keeps a reference to db and writes to it while parsing, so db must outlive this call.
// Without --db it keeps the default it came with.
void AddDatabaseOption(CLI::App& command, std::string& db)
{
    command
        .add_option("--db", db,
                    "file SQLite (predefinito $XDG_DATA_HOME/rubricon/directory.sqlite)\n"
                    "o URI postgresql://, anche di una replica in sola lettura")
        ->type_name("DATABASE");
}

void RefuseRootWithoutDatabase(const CLI::App& command, const std::vector<std::string>& args)
{
    // The effective user counts, so sudo is included. An explicit --db lets root through; command
    // must already have that option, or count throws.
    if (geteuid() != 0 || command.count("--db") > 0) {
        return;
    }
    const std::optional<ServiceInstallation> service =
        FindServiceInstallation(RUBRICON_DIRECTORY_SETTINGS, "rubricon-directory", RUBRICON_DIRECTORY_DATABASE);
    // Without an installed service there is no other database to confuse with root's, and the
    // command goes on.
    if (service) {
        throw RootWithoutDatabase(
            "senza --db, da root, agirebbe su un database nella cartella di root e non su quello "
            "del servizio. Per il database del servizio, come suo utente:\n  " +
            CommandAsServiceUser(*service, args));
    }
}

void RefuseMissingDatabase(const std::string& path)
{
    if (!IsPostgresLocation(path) && !std::filesystem::exists(path)) {
        throw Error("il database " + path + " non esiste");
    }
}

void MakeParentFolder(const std::string& path)
{
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has an empty parent, the current folder, and needs nothing created.
    if (!parent.empty()) {
        std::error_code error;
        // The call also returns false for a folder that already exists, so failure is read from
        // the error code.
        std::filesystem::create_directories(parent, error);
        if (error) {
            throw Error("impossibile creare la cartella " + parent.string() + ": " + error.message());
        }
    }
}

void RefuseWithoutRoom(const std::string& databasePath, std::uintmax_t csvBytes, const std::string& what)
{
    const std::optional<SpaceShortage> shortage = SqliteImportShortage(databasePath, csvBytes);
    if (!shortage) {
        return;
    }
    const std::string where = shortage->temporary
                                  ? shortage->folder +
                                        ", la cartella dei file temporanei di SQLite (un'altra si sceglie "
                                        "con SQLITE_TMPDIR)"
                                  : shortage->folder;
    throw Error("spazio libero insufficiente in " + where + ": " + what + " pu\xC3\xB2 occuparne fino a " +
                SizeText(shortage->needed) + " e ne restano " + SizeText(shortage->available) +
                "; nessuna voce scritta");
}

} // namespace rubricon::directory
