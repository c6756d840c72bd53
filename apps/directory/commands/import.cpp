/*
 * Registers the import command and carries it out. The callback runs while RunCommandLine parses:
 * it refuses root without --db, then Import opens the CSV, checks the room, makes the folder and
 * fills the store. Failures leave as exceptions, which RunCommandLine turns into messages and exit
 * statuses.
 */
#include "directory_cli/commands/import.h"

#include "directory/fill/csv_import.h"
#include "directory/store/open_store.h"
#include "directory/store/store_error.h"
#include "directory_cli/command_line.h"
#include "directory_cli/commands/database.h"
#include "engine/text/errors.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace rubricon::directory {

namespace {

namespace fs = std::filesystem;

struct ImportOptions {
    std::string csvPath;
    std::string db = DefaultDatabasePath();
};

void Import(const ImportOptions& options, std::ostream& out)
{
    // The CSV is opened before anything is done about the database, so a mistyped name creates
    // neither folder nor file.
    const std::string& csvPath = options.csvPath;
    // The stream reports failure without promising a reason; clearing errno first keeps a value
    // left by an earlier call out of the message.
    errno = 0;
    std::ifstream input(csvPath, std::ios::binary);
    if (!input) {
        // The system's reason, "Permission denied" above all: the service's user often cannot read root's files.
        throw Error("impossibile leggere il file " + csvPath +
                    (errno != 0 ? ": " + std::string(std::strerror(errno)) : ""));
    }
    const std::string& path = options.db;
    std::error_code notAFile;
    // The error_code form does not throw when the path has no file size, and notAFile then skips
    // the check for room.
    const std::uintmax_t csvBytes = fs::file_size(csvPath, notAFile);
    // A CSV read from a pipe has no size to go by: its import fails whole if the disk fills.
    if (!IsPostgresLocation(path) && !notAFile) {
        // This comes before MakeParentFolder, so a refusal for lack of space leaves no new folder.
        RefuseWithoutRoom(path, csvBytes, "l'importazione");
    }
    // This must be settled before OpenStore, which creates the file: afterwards a new database and
    // an old one would look alike, and forgetCreated could delete existing entries.
    const bool created = !IsPostgresLocation(path) && !fs::exists(path);
    if (created) {
        MakeParentFolder(path);
    }
    // A failed import into a new file leaves no empty database behind.
    const auto forgetCreated = [&] {
        if (created) {
            // A failed removal is ignored so that it does not hide the error that stopped the
            // import. The folder, if made, stays.
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    };
    ImportSummary summary;
    try {
        // The store is a temporary: it is destroyed at the end of this statement, or before a
        // handler runs if the import throws, so forgetCreated removes a file that this store no
        // longer holds.
        summary = ImportCsv(input, *OpenStore(path, StoreMode::create));
    } catch (const StoreError& error) {
        forgetCreated();
        // The entries go in as one batch, which the failure rolled back whole.
        throw Error(std::string(error.what()) + "; nessuna voce importata");
    } catch (...) {
        forgetCreated();
        throw;
    }
    out << "Importate " << summary.added << " voci nuove e " << summary.replaced << " sostituite in "
        << LocationForMessages(path) << ".\n";
}

} // namespace

void AddImport(CLI::App& program, const std::vector<std::string>& args, std::ostream& out)
{
    // CLI11 fills these fields after AddImport has returned; the callback's copy of the pointer
    // keeps them alive. args and out are captured by reference and must last until parsing ends.
    const auto options = std::make_shared<ImportOptions>();
    CLI::App* import = program.add_subcommand("import", "importa le voci di un file CSV");
    import->add_option("FILE.csv", options->csvPath, "il file CSV da importare")->required()->type_name("");
    AddDatabaseOption(*import, options->db);
    import->footer(
        std::string("Il file \xC3\xA8 in UTF-8, separato da virgole, con le virgolette doppie attorno ai campi\n"
                    "che contengono virgole. La prima riga \xC3\xA8 l'intestazione:\n  ") +
        kCsvHeader +
        "\n"
        "  cognome           cognome o ragione sociale (obbligatorio)\n"
        "  nome              nome di battesimo (vuoto per le aziende)\n"
        "  indirizzo         via o piazza (obbligatorio); civico: numero civico, come 12 o 12/A\n"
        "  cap               5 cifre; comune (obbligatorio); provincia: sigla di 2 lettere\n"
        "  regione           obbligatoria; prefisso: 2-4 cifre; numero: 4-8 cifre\n"
        "  consenso_inversa  si o no: se la voce si trova anche con la ricerca per numero\n"
        "Una voce con un numero gi\xC3\xA0 presente sostituisce quella precedente. Al primo errore\n"
        "non si importa nulla: gli errori sono elencati con il numero di riga.");
    import->callback([options, import, &args, &out] {
        RefuseRootWithoutDatabase(*import, args);
        Import(*options, out);
    });
}

} // namespace rubricon::directory
