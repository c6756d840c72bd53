#include "directory_cli/commands/remove.h"

#include "directory/store/open_store.h"
#include "directory_cli/command_line.h"
#include "directory_cli/commands/database.h"
#include "engine/text/errors.h"

#include <filesystem>
#include <memory>

namespace rubricon::directory {

namespace {

struct RemoveOptions {
    std::string number;
    std::string db = DefaultDatabasePath();
};

void Remove(const RemoveOptions& options, std::ostream& out)
{
    const std::string& number = options.number;
    if (PhoneDigits(number).empty()) {
        throw UsageError("il numero non contiene cifre: " + number);
    }
    const std::string& path = options.db;
    if (!IsPostgresLocation(path) && !std::filesystem::exists(path)) {
        throw Error("il database " + path + " non esiste");
    }
    if (!OpenStore(path, StoreMode::write)->Remove(number)) {
        throw Error("nessuna voce con il numero " + number + " (cifre cercate: " + PhoneDigits(number) +
                    "): nulla \xC3\xA8 stato cancellato");
    }
    out << "Voce con il numero " << number << " cancellata.\n";
}

} // namespace

void AddRemove(CLI::App& program, const std::vector<std::string>& args, std::ostream& out)
{
    const auto options = std::make_shared<RemoveOptions>();
    CLI::App* remove = program.add_subcommand("remove", "cancella la voce con quel numero");
    remove->add_option("NUMERO", options->number, "il numero da cancellare")->required()->type_name("");
    AddDatabaseOption(*remove, options->db);
    remove->footer(
        "Cancella la voce subito e completamente: nessuna ricerca la trover\xC3\xA0 pi\xC3\xB9. Il numero si scrive\n"
        "in qualunque forma (06 1234567, 06-123.45.67, +39 06 1234567, 0039 06 1234567).\n"
        "Se nessuna voce ha quel numero lo dice ed esce con stato 1.");
    remove->callback([options, remove, &args, &out] {
        RefuseRootWithoutDatabase(*remove, args);
        Remove(*options, out);
    });
}

} // namespace rubricon::directory
