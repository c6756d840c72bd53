#include "directory_cli/command_line.h"

#include "directory/fill/csv_import.h"
#include "directory/fill/demo_directory.h"
#include "directory/fill/import_space.h"
#include "directory/fill/sqlite_upgrade.h"
#include "directory/service/threaded_service.h"
#include "directory/store/open_store.h"
#include "directory/store/store_error.h"
#include "directory_cli/service_installation.h"
#include "engine/build_config.h"

#include <CLI/CLI.hpp>
#include <boost/asio/signal_set.hpp>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

namespace rubricon::directory {

namespace {

namespace fs = std::filesystem;

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kBadArguments = 2;
// Each thread holds a database connection; more than this helps no machine.
constexpr unsigned kMaxServiceThreads = 256;

const char* const kGeneralHelp =
    "Uso: rubricon-directory COMANDO [OPZIONI]\n"
    "\n"
    "Il servizio elenco di Rubricon, su un file SQLite o su un server PostgreSQL.\n"
    "\n"
    "Comandi:\n"
    "  serve [--listen INDIRIZZO:PORTA] [--db DATABASE] [--latest-version TESTO] [--threads N]\n"
    "        [--contact TESTO]  avvia il servizio HTTP\n"
    "  import FILE.csv [--db DATABASE]   importa le voci di un file CSV\n"
    "  remove NUMERO [--db DATABASE]     cancella la voce con quel numero\n"
    "  demo [--db DATABASE] [--entries N]  crea il database dimostrativo\n"
    "  upgrade [--db FILE]               aggiorna un file di una versione precedente\n"
    "\n"
    "DATABASE \xC3\xA8 il percorso di un file SQLite oppure l'URI di un database PostgreSQL\n"
    "(postgresql://utente@host:porta/nome).\n"
    "\n"
    "  rubricon-directory COMANDO --help   aiuto di un comando\n";

const char* const kServeHelp =
    "Uso: rubricon-directory serve [--listen INDIRIZZO:PORTA] [--db DATABASE] [--latest-version TESTO]\n"
    "                              [--threads N] [--contact TESTO]\n"
    "\n"
    "Risponde alle ricerche di Rubricon su HTTP/1.1.\n"
    "  --listen          indirizzo IP e porta (predefinito 127.0.0.1:8631; per IPv6 [::1]:8631)\n"
    "  --db              file SQLite (predefinito $XDG_DATA_HOME/rubricon/directory.sqlite) o URI\n"
    "                    postgresql://, anche di una replica in sola lettura\n"
    "  --latest-version  versione pubblicata in /lastver.txt (predefinita: quella del programma)\n"
    "  --threads         quanti thread rispondono, ciascuno con la sua connessione al database\n"
    "                    (predefinito: uno per processore)\n"
    "  --contact         recapito del gestore per le richieste di cancellazione e di consenso\n"
    "                    alla ricerca inversa, mostrato nella pagina iniziale\n";

const char* const kImportHelp =
    "Uso: rubricon-directory import FILE.csv [--db DATABASE]\n"
    "\n"
    "Importa le voci di un file CSV in UTF-8, separato da virgole, con le virgolette\n"
    "doppie attorno ai campi che contengono virgole. La prima riga \xC3\xA8 l'intestazione:\n"
    "  cognome,nome,indirizzo,civico,cap,comune,provincia,regione,prefisso,numero,consenso_inversa\n"
    "  cognome           cognome o ragione sociale (obbligatorio)\n"
    "  nome              nome di battesimo (vuoto per le aziende)\n"
    "  indirizzo         via o piazza (obbligatorio); civico: numero civico, come 12 o 12/A\n"
    "  cap               5 cifre; comune (obbligatorio); provincia: sigla di 2 lettere\n"
    "  regione           obbligatoria; prefisso: 2-4 cifre; numero: 4-8 cifre\n"
    "  consenso_inversa  si o no: se la voce si trova anche con la ricerca per numero\n"
    "Una voce con un numero gi\xC3\xA0 presente sostituisce quella precedente. Al primo errore\n"
    "non si importa nulla: gli errori sono elencati con il numero di riga.\n";

const char* const kRemoveHelp =
    "Uso: rubricon-directory remove NUMERO [--db DATABASE]\n"
    "\n"
    "Cancella subito e completamente la voce con quel numero, scritto in qualunque forma\n"
    "(06 1234567, 06-123.45.67, +39 06 1234567, 0039 06 1234567): nessuna ricerca la\n"
    "trover\xC3\xA0 pi\xC3\xB9. Se nessuna voce ha quel numero lo dice ed esce con stato 1.\n";

const char* const kDemoHelp =
    "Uso: rubricon-directory demo [--db DATABASE] [--entries N]\n"
    "\n"
    "Crea un database dimostrativo di 250.000 voci inventate (persone e attivit\xC3\xA0),\n"
    "sempre le stesse, dai comuni italiani e da nomi e cognomi italiani.\n"
    "Il file non deve esistere; un database PostgreSQL non deve contenere voci.\n"
    "  --entries  quante voci creare (predefinito 250000)\n";

const char* const kUpgradeHelp =
    "Uso: rubricon-directory upgrade [--db FILE]\n"
    "\n"
    "Porta un file SQLite fatto da una versione precedente di rubricon-directory\n"
    "alla versione attuale, senza perdere nessuna voce. Il nuovo file si scrive accanto\n"
    "al vecchio e lo sostituisce solo alla fine, con gli stessi permessi e proprietario;\n"
    "se qualcosa non riesce il vecchio file resta com'era. Un file gi\xC3\xA0 aggiornato\n"
    "non viene toccato.\n"
    "  --db  il file SQLite (predefinito $XDG_DATA_HOME/rubricon/directory.sqlite)\n";

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a command was given; each option holds its default until the command line names it.
struct Arguments {
    std::string listen = "127.0.0.1:8631";
    std::string db = DefaultDatabasePath();
    std::string latestVersion = kVersionText;
    std::string entries = std::to_string(kDemoEntries);
    std::string threads = std::to_string(DefaultServiceThreads());
    std::string contact;
    // The CSV file of import, the number of remove.
    std::string operand;
    bool help = false;
};

void MakeParentFolder(const std::string& path)
{
    const fs::path parent = fs::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code error;
        fs::create_directories(parent, error);
        if (error) {
            throw Error("impossibile creare la cartella " + parent.string() + ": " + error.message());
        }
    }
}

boost::asio::ip::tcp::endpoint ListenEndpoint(const std::string& text)
{
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size() ||
        text.find_first_not_of("0123456789", colon + 1) != std::string::npos || text.size() - colon > 6) {
        throw UsageError("--listen vuole INDIRIZZO:PORTA, come 127.0.0.1:8631: " + text);
    }
    const unsigned long port = std::stoul(text.substr(colon + 1));
    std::string host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(host, error);
    if (error || port > 65535) {
        throw UsageError("--listen: indirizzo IP o porta non validi: " + text);
    }
    return {address, static_cast<unsigned short>(port)};
}

unsigned ServiceThreads(const Arguments& arguments)
{
    const std::string& text = arguments.threads;
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(text) == 0 || std::stoul(text) > kMaxServiceThreads) {
        throw UsageError("--threads vuole un numero intero da 1 a " + std::to_string(kMaxServiceThreads) + ": " + text);
    }
    return static_cast<unsigned>(std::stoul(text));
}

int Serve(const Arguments& arguments, std::ostream& out)
{
    const auto endpoint = ListenEndpoint(arguments.listen);
    const unsigned threads = ServiceThreads(arguments);
    const std::string& path = arguments.db;
    if (!IsPostgresLocation(path) && !fs::exists(path)) {
        throw Error("il database " + path +
                    " non esiste: crearlo con 'rubricon-directory demo' o 'rubricon-directory import'");
    }
    // One line per request goes to standard error, the journal under the service unit.
    ThreadedService service(path, ServiceSettings(arguments.latestVersion, arguments.contact), endpoint, threads,
                            std::cerr);
    boost::asio::signal_set signals(service.MainContext(), SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code&, int) { service.Stop(); });
    out << "rubricon-directory: in ascolto su " << endpoint.address().to_string() << ":" << service.Port()
        << " (database " << LocationForMessages(path) << ")" << std::endl;
    service.Run();
    return kDone;
}

// The demo's entries take as much room as CSV lines of this many bytes.
constexpr std::uintmax_t kDemoCsvBytesPerEntry = 85;

// A write that would fill the disk is refused before it starts rather than failing hours in.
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

int Import(const Arguments& arguments, std::ostream& out)
{
    const std::string& csvPath = arguments.operand;
    std::ifstream input(csvPath, std::ios::binary);
    if (!input) {
        throw Error("impossibile leggere il file " + csvPath);
    }
    const std::string& path = arguments.db;
    std::error_code notAFile;
    const std::uintmax_t csvBytes = fs::file_size(csvPath, notAFile);
    // A CSV read from a pipe has no size to go by: its import fails whole if the disk fills.
    if (!IsPostgresLocation(path) && !notAFile) {
        RefuseWithoutRoom(path, csvBytes, "l'importazione");
    }
    const bool created = !IsPostgresLocation(path) && !fs::exists(path);
    if (created) {
        MakeParentFolder(path);
    }
    // A failed import into a new file leaves no empty database behind.
    const auto forgetCreated = [&] {
        if (created) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    };
    ImportSummary summary;
    try {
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
    return kDone;
}

int Remove(const Arguments& arguments, std::ostream& out)
{
    const std::string& number = arguments.operand;
    if (PhoneDigits(number).empty()) {
        throw UsageError("il numero non contiene cifre: " + number);
    }
    const std::string& path = arguments.db;
    if (!IsPostgresLocation(path) && !fs::exists(path)) {
        throw Error("il database " + path + " non esiste");
    }
    if (!OpenStore(path, StoreMode::write)->Remove(number)) {
        throw Error("nessuna voce con il numero " + number + " (cifre cercate: " + PhoneDigits(number) +
                    "): nulla \xC3\xA8 stato cancellato");
    }
    out << "Voce con il numero " << number << " cancellata.\n";
    return kDone;
}

std::size_t DemoEntries(const Arguments& arguments)
{
    const std::string& text = arguments.entries;
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(text) == 0) {
        throw UsageError("--entries vuole un numero intero da 1 a 99999999: " + text);
    }
    return std::stoul(text);
}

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

int Demo(const Arguments& arguments, std::ostream& out)
{
    const std::size_t entries = DemoEntries(arguments);
    const std::string& path = arguments.db;
    if (IsPostgresLocation(path)) {
        DemoOnPostgres(path, entries);
    } else {
        if (fs::exists(path)) {
            throw Error("il file " + path + " esiste gi\xC3\xA0: la demo non sovrascrive un database");
        }
        RefuseWithoutRoom(path, kDemoCsvBytesPerEntry * entries, "la demo");
        MakeParentFolder(path);
        // Built under another name and renamed at the end, so an interrupted run leaves no half database.
        const std::string partial = path + ".partial";
        fs::remove(partial);
        // A journal or log left by an interrupted run must not be replayed into the new file.
        for (const char* leftover : {"-journal", "-wal", "-shm"}) {
            fs::remove(partial + leftover);
        }
        GenerateDemo(*OpenStore(partial, StoreMode::create), entries);
        fs::rename(partial, path);
    }
    out << "Creato il database dimostrativo " << LocationForMessages(path) << " con " << entries << " voci.\n";
    return kDone;
}

int Upgrade(const Arguments& arguments, std::ostream& out)
{
    const std::string& path = arguments.db;
    if (IsPostgresLocation(path)) {
        out << "Il database " << LocationForMessages(path)
            << " \xC3\xA8 PostgreSQL: solo i file SQLite hanno bisogno di aggiornamenti.\n";
        return kDone;
    }
    if (!fs::exists(path)) {
        throw Error("il database " + path + " non esiste");
    }
    const std::optional<std::int64_t> moved = UpgradeSqliteDirectory(path);
    if (moved) {
        out << "Aggiornato " << path << " alla versione attuale: " << *moved << " voci.\n";
    } else {
        out << path << " \xC3\xA8 gi\xC3\xA0 alla versione attuale: nulla da aggiornare.\n";
    }
    return kDone;
}

// Root without --db on a machine where the package is installed would fill root's home
// folder, not the service's database: the command to type instead, else nullopt.
std::optional<std::string> ServiceCommandInstead(const CLI::App& command, const std::vector<std::string>& args)
{
    if (geteuid() != 0 || command.count("--db") > 0) {
        return std::nullopt;
    }
    const std::optional<ServiceInstallation> service =
        FindServiceInstallation(RUBRICON_DIRECTORY_SETTINGS, "rubricon-directory", RUBRICON_DIRECTORY_DATABASE);
    if (!service) {
        return std::nullopt;
    }
    return "senza --db, da root, agirebbe su un database nella cartella di root e non su quello del "
           "servizio. Per il database del servizio, come suo utente:\n  " +
           CommandAsServiceUser(*service, args);
}

// What the parser left over; after "--" even "-x" is an argument, not an option.
void RefuseExtras(const std::vector<std::string>& args, const std::vector<std::string>& extras)
{
    const auto mark = std::find(args.begin(), args.end(), "--");
    for (const std::string& extra : extras) {
        if (extra == "--") {
            continue;
        }
        const bool option = extra.size() > 1 && extra.front() == '-' && std::find(args.begin(), mark, extra) != mark;
        throw UsageError((option ? "opzione sconosciuta: " : "argomento in pi\xC3\xB9: ") + extra);
    }
}

// The parser's complaint in the program's words: an option given twice, or left without its value.
std::string UsageMessage(const CLI::App& command, const CLI::ParseError& error)
{
    const std::string what = error.what();
    for (const CLI::Option* option : command.get_options()) {
        const std::string name = option->get_name();
        if (what.rfind(name + ":", 0) == 0) {
            return (option->count() > 1 ? "opzione ripetuta: " : "manca il valore di ") + name;
        }
    }
    return what;
}

} // namespace

std::string DefaultDatabasePath()
{
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome && *dataHome == '/') {
        return (fs::path(dataHome) / "rubricon" / "directory.sqlite").string();
    }
    const char* home = std::getenv("HOME");
    return (fs::path(home && *home ? home : ".") / ".local" / "share" / "rubricon" / "directory.sqlite").string();
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    Arguments arguments;
    CLI::App app("rubricon-directory", "rubricon-directory");
    app.set_help_flag();
    app.add_flag("-h,--help", arguments.help);
    app.allow_extras();
    app.require_subcommand(0, 1);

    struct Command {
        CLI::App* app;
        const char* help;
        // What the command misses when its operand is not given; null for a command without one.
        const char* missingOperand;
        int (*run)(const Arguments&, std::ostream&);
    };
    const auto addCommand = [&](const char* name, const char* help, const char* missingOperand,
                                int (*run)(const Arguments&, std::ostream&)) {
        CLI::App* command = app.add_subcommand(name);
        command->set_help_flag();
        command->add_flag("-h,--help", arguments.help);
        command->allow_extras();
        command->add_option("--db", arguments.db);
        if (missingOperand) {
            command->add_option("operand", arguments.operand);
        }
        return Command {command, help, missingOperand, run};
    };
    std::vector<Command> commands {
        addCommand("serve", kServeHelp, nullptr, Serve),
        addCommand("import", kImportHelp, "il file CSV da importare", Import),
        addCommand("remove", kRemoveHelp, "il numero da cancellare", Remove),
        addCommand("demo", kDemoHelp, nullptr, Demo),
        addCommand("upgrade", kUpgradeHelp, nullptr, Upgrade),
    };
    commands[0].app->add_option("--listen", arguments.listen);
    commands[0].app->add_option("--latest-version", arguments.latestVersion);
    commands[0].app->add_option("--threads", arguments.threads);
    commands[0].app->add_option("--contact", arguments.contact);
    commands[3].app->add_option("--entries", arguments.entries);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    const auto chosen = [&] {
        return std::find_if(commands.begin(), commands.end(), [](const Command& c) { return c.app->parsed(); });
    };
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        const auto command = chosen();
        if (command == commands.end()) {
            err << "rubricon-directory: " << error.what() << "\n\n" << kGeneralHelp;
            return kBadArguments;
        }
        err << "rubricon-directory " << command->app->get_name() << ": " << UsageMessage(*command->app, error) << "\n\n"
            << command->help;
        return kBadArguments;
    }
    const auto command = chosen();
    if (command == commands.end()) {
        const std::vector<std::string> extras = app.remaining();
        if (arguments.help && extras.empty()) {
            out << kGeneralHelp;
            return kDone;
        }
        if (extras.empty()) {
            err << kGeneralHelp;
        } else {
            err << "rubricon-directory: comando sconosciuto: " << extras.front() << "\n\n" << kGeneralHelp;
        }
        return kBadArguments;
    }
    try {
        if (arguments.help) {
            out << command->help;
            return kDone;
        }
        RefuseExtras(args, app.remaining(true));
        if (command->missingOperand && command->app->count("operand") == 0) {
            throw UsageError(std::string("manca ") + command->missingOperand);
        }
        const std::string name = command->app->get_name();
        if (name == "import" || name == "remove" || name == "demo") {
            if (const std::optional<std::string> instead = ServiceCommandInstead(*command->app, args)) {
                err << "rubricon-directory " << name << ": " << *instead << "\n";
                return kBadArguments;
            }
        }
        return command->run(arguments, out);
    } catch (const UsageError& error) {
        err << "rubricon-directory " << command->app->get_name() << ": " << error.what() << "\n\n" << command->help;
        return kBadArguments;
    } catch (const std::exception& error) {
        err << "rubricon-directory " << command->app->get_name() << ": " << error.what() << "\n";
        return kFailed;
    }
}

} // namespace rubricon::directory
