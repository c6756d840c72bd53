#include "directory_cli/commands/demo.h"

#include "command_line/usage_complaint.h"
#include "directory/fill/demo_directory.h"
#include "directory/store/open_store.h"
#include "directory_cli/command_line.h"
#include "directory_cli/commands/database.h"
#include "engine/text/errors.h"

#include <filesystem>
#include <memory>

namespace rubricon::directory {

namespace {

namespace fs = std::filesystem;

// The most entries a demo makes: eight digits.
constexpr std::size_t kMostDemoEntries = 99999999;
// The demo's entries take as much room as CSV lines of this many bytes.
constexpr std::uintmax_t kDemoCsvBytesPerEntry = 85;

struct DemoOptions {
    std::string db = DefaultDatabasePath();
    std::size_t entries = kDemoEntries;
};

void DemoOnPostgres(const std::string& uri, std::size_t entries)
{
    const std::unique_ptr<DirectoryStore> store = OpenStore(uri, StoreMode::create);
    if (store->Count() != 0) {
        throw Error("il database " + LocationForMessages(uri) +
                    " contiene gi\xC3\xA0 delle voci: la demo non sovrascrive un database");
    }
    // One transaction: an interrupted run leaves no half directory.
    GenerateDemo(*store, entries);
}

void Demo(const DemoOptions& options, std::ostream& out)
{
    const std::string& path = options.db;
    if (IsPostgresLocation(path)) {
        DemoOnPostgres(path, options.entries);
    } else {
        if (fs::exists(path)) {
            throw Error("il file " + path + " esiste gi\xC3\xA0: la demo non sovrascrive un database");
        }
        RefuseWithoutRoom(path, kDemoCsvBytesPerEntry * options.entries, "la demo");
        MakeParentFolder(path);
        // Built under another name and renamed at the end, so an interrupted run leaves no half database.
        const std::string partial = path + ".partial";
        fs::remove(partial);
        // A journal or log left by an interrupted run must not be replayed into the new file.
        for (const char* leftover : {"-journal", "-wal", "-shm"}) {
            fs::remove(partial + leftover);
        }
        GenerateDemo(*OpenStore(partial, StoreMode::create), options.entries);
        fs::rename(partial, path);
    }
    out << "Creato il database dimostrativo " << LocationForMessages(path) << " con " << options.entries << " voci.\n";
}

} // namespace

void AddDemo(CLI::App& program, const std::vector<std::string>& args, std::ostream& out)
{
    const auto options = std::make_shared<DemoOptions>();
    CLI::App* demo = program.add_subcommand("demo", "crea il database dimostrativo");
    demo->footer(
        "Le voci sono inventate (persone e attivit\xC3\xA0), sempre le stesse, dai comuni italiani e da nomi\n"
        "e cognomi italiani. Il file non deve esistere; un database PostgreSQL non deve contenere voci.");
    AddDatabaseOption(*demo, options->db);
    const std::string most = std::to_string(kMostDemoEntries);
    demo->add_option("--entries", options->entries,
                     "quante voci creare, da 1 a " + most + " (predefinito " + std::to_string(kDemoEntries) + ")")
        ->type_name("N")
        ->check(Refusing(CLI::Range(std::size_t {1}, kMostDemoEntries), [most](const std::string& value) {
            return "--entries vuole un numero intero da 1 a " + most + ": " + value;
        }));
    demo->callback([options, demo, &args, &out] {
        RefuseRootWithoutDatabase(*demo, args);
        Demo(*options, out);
    });
}

} // namespace rubricon::directory
