/*
 * Runs the directory service's commands: serving searches over HTTP, importing a CSV file,
 * removing one entry and building a demo database. RunCommandLine finds the command in a table,
 * has Parse sort its arguments against the options that command knows, and calls its function. The
 * functions print their success message to the given stream and report trouble by throwing, which
 * RunCommandLine turns into a message and an exit status. A database location is either a
 * PostgreSQL URI or a file path, and the checks on existing files apply only to the latter.
 */
#include "directory/command_line.h"

#include "directory/csv_import.h"
#include "directory/demo_directory.h"
#include "directory/directory_server.h"
#include "directory/directory_store.h"
#include "directory/request_router.h"
#include "engine/build_config.h"

#include <boost/asio/signal_set.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace rubricon::directory {

namespace {

namespace fs = std::filesystem;

// Exit statuses: kBadArguments means the command line itself was wrong, kFailed that a well-formed
// command could not do its work.
constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

// Accented letters in these texts are spelled as UTF-8 bytes. A hex escape swallows every hex
// digit that follows it, so a letter from a to f directly after one needs the literal split there.
const char* const kGeneralHelp =
    "Uso: rubricon-directory COMANDO [OPZIONI]\n"
    "\n"
    "Il servizio elenco di Rubricon, su un file SQLite o su un server PostgreSQL.\n"
    "\n"
    "Comandi:\n"
    "  serve [--listen INDIRIZZO:PORTA] [--db DATABASE] [--latest-version TESTO]\n"
    "                          avvia il servizio HTTP\n"
    "  import FILE.csv [--db DATABASE]   importa le voci di un file CSV\n"
    "  remove NUMERO [--db DATABASE]     cancella la voce con quel numero\n"
    "  demo [--db DATABASE] [--entries N]  crea il database dimostrativo\n"
    "\n"
    "DATABASE \xC3\xA8 il percorso di un file SQLite oppure l'URI di un database PostgreSQL\n"
    "(postgresql://utente@host:porta/nome).\n"
    "\n"
    "  rubricon-directory COMANDO --help   aiuto di un comando\n";

const char* const kServeHelp =
    "Uso: rubricon-directory serve [--listen INDIRIZZO:PORTA] [--db DATABASE] [--latest-version TESTO]\n"
    "\n"
    "Risponde alle ricerche di Rubricon su HTTP/1.1.\n"
    "  --listen          indirizzo IP e porta (predefinito 127.0.0.1:8631; per IPv6 [::1]:8631)\n"
    "  --db              file SQLite (predefinito $XDG_DATA_HOME/rubricon/directory.sqlite) o URI\n"
    "                    postgresql://, anche di una replica in sola lettura\n"
    "  --latest-version  versione pubblicata in /lastver.txt (predefinita: quella del programma)\n";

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
    "Cancella subito e completamente la voce con quel numero (prefisso e numero,\n"
    "con o senza spazi, come 06 1234567): nessuna ricerca la trover\xC3\xA0 pi\xC3\xB9.\n";

const char* const kDemoHelp =
    "Uso: rubricon-directory demo [--db DATABASE] [--entries N]\n"
    "\n"
    "Crea un database dimostrativo di 250.000 voci inventate (persone e attivit\xC3\xA0),\n"
    "sempre le stesse, dai comuni italiani e da nomi e cognomi italiani.\n"
    "Il file non deve esistere; un database PostgreSQL non deve contenere voci.\n"
    "  --entries  quante voci creare (predefinito 250000)\n";

// Marks a mistake in the typed command line, as opposed to a failure of the work. It derives from
// std::exception, so its catch clause has to stand before the general one.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct Arguments {
    std::vector<std::string> positional;
    // Keyed by the option as typed, dashes included, such as "--db".
    std::map<std::string, std::string> options;
    bool help = false;
};

// Starts at 1 because args[0] is the command's name. With "import a.csv --db x", positional
// becomes {a.csv} and options maps "--db" to "x". The whole argument is compared with the known
// names, so "--db=x" is refused as unknown.
Arguments Parse(const std::vector<std::string>& args, const std::vector<std::string>& knownOptions)
{
    Arguments parsed;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Parsing goes on after a help request, so an unknown option further along is still an
        // error.
        if (arg == "--help" || arg == "-h") {
            parsed.help = true;
        } else if (arg.rfind("--", 0) == 0) {
            if (std::find(knownOptions.begin(), knownOptions.end(), arg) == knownOptions.end()) {
                throw UsageError("opzione sconosciuta: " + arg);
            }
            if (i + 1 >= args.size()) {
                throw UsageError("manca il valore di " + arg);
            }
            // The argument after an option is its value whatever it looks like, and ++i keeps it
            // from being parsed again. emplace does not overwrite, so a repeated option shows up
            // as a failed insertion.
            if (!parsed.options.emplace(arg, args[++i]).second) {
                throw UsageError("opzione ripetuta: " + arg);
            }
        } else {
            parsed.positional.push_back(arg);
        }
    }
    return parsed;
}

// The fallback serves only for an option that was not given; an empty value that was given is
// returned as it is.
std::string Option(const Arguments& arguments, const std::string& name, const std::string& fallback)
{
    const auto found = arguments.options.find(name);
    return found == arguments.options.end() ? fallback : found->second;
}

// The text in what is used only when arguments are missing, so a command that takes none can pass
// an empty one.
void ExpectPositional(const Arguments& arguments, std::size_t count, const char* what)
{
    if (arguments.positional.size() != count) {
        throw UsageError(arguments.positional.size() < count ? std::string("manca ") + what
                                                             : "argomento in pi\xC3\xB9: " + arguments.positional.back());
    }
}

void MakeParentFolder(const std::string& path)
{
    const fs::path parent = fs::path(path).parent_path();
    // A bare file name has no parent path and belongs in the current folder, so there is nothing
    // to create. A folder that already exists is not an error.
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
    // The last colon separates the port, because an IPv6 address has colons of its own:
    // "[::1]:8631" gives the host "[::1]" and the port 8631.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon + 1 == text.size() ||
        text.find_first_not_of("0123456789", colon + 1) != std::string::npos || text.size() - colon > 6) {
        throw UsageError("--listen vuole INDIRIZZO:PORTA, come 127.0.0.1:8631: " + text);
    }
    const unsigned long port = std::stoul(text.substr(colon + 1));
    std::string host = text.substr(0, colon);
    // The brackets belong to the address and port notation; make_address wants the bare address.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    boost::system::error_code error;
    // Only a literal IP address is accepted, as make_address looks up no host names.
    const auto address = boost::asio::ip::make_address(host, error);
    if (error || port > 65535) {
        throw UsageError("--listen: indirizzo IP o porta non validi: " + text);
    }
    return {address, static_cast<unsigned short>(port)};
}

int Serve(const Arguments& arguments, std::ostream& out)
{
    const auto endpoint = ListenEndpoint(Option(arguments, "--listen", "127.0.0.1:8631"));
    const std::string path = Option(arguments, "--db", DefaultDatabasePath());
    // Checked before opening so that the message can tell the user which commands create the
    // database.
    if (!IsPostgresLocation(path) && !fs::exists(path)) {
        throw Error("il database " + path +
                    " non esiste: crearlo con 'rubricon-directory demo' o 'rubricon-directory import'");
    }
    const std::unique_ptr<DirectoryStore> store = OpenStore(path, StoreMode::read);
    // The router is handed the store, and the server the context and the router. Locals are
    // destroyed in reverse order, so keep these declarations in this order.
    RequestRouter router(*store, Option(arguments, "--latest-version", kVersionText));
    boost::asio::io_context context;
    DirectoryServer server(context, endpoint, router);
    boost::asio::signal_set signals(context, SIGINT, SIGTERM);
    // The handler is run by context.run() as ordinary code, not inside a signal handler, so it may
    // call the server freely.
    signals.async_wait([&](const boost::system::error_code&, int) {
        server.Stop();
        context.stop();
    });
    server.Start();
    // std::endl flushes the line before run() blocks, so whoever waits for the service sees it at
    // once.
    out << "rubricon-directory: in ascolto su " << endpoint.address().to_string() << ":" << server.Port()
        << " (database " << LocationForMessages(path) << ")" << std::endl;
    context.run();
    return kDone;
}

int Import(const Arguments& arguments, std::ostream& out)
{
    ExpectPositional(arguments, 1, "il file CSV da importare");
    const std::string& csvPath = arguments.positional[0];
    // The CSV file is opened first, so an unreadable one leaves neither a new folder nor a new
    // database.
    std::ifstream input(csvPath, std::ios::binary);
    if (!input) {
        throw Error("impossibile leggere il file " + csvPath);
    }
    const std::string path = Option(arguments, "--db", DefaultDatabasePath());
    // Must be settled before OpenStore, after which the file may exist either way. It is what
    // keeps the cleanup below from deleting a database that was there before the import.
    const bool created = !IsPostgresLocation(path) && !fs::exists(path);
    if (created) {
        MakeParentFolder(path);
    }
    ImportSummary summary;
    try {
        // The store is a temporary of this statement, so it is already destroyed when the catch
        // block removes the file.
        summary = ImportCsv(input, *OpenStore(path, StoreMode::create));
    } catch (...) {
        // A failed import into a new file leaves no empty database behind.
        if (created) {
            // With an error code, a failed removal does not throw, and the import's own error is
            // the one that reaches the user.
            std::error_code ignored;
            fs::remove(path, ignored);
        }
        throw;
    }
    out << "Importate " << summary.added << " voci nuove e " << summary.replaced << " sostituite in "
        << LocationForMessages(path) << ".\n";
    return kDone;
}

int Remove(const Arguments& arguments, std::ostream& out)
{
    ExpectPositional(arguments, 1, "il numero da cancellare");
    const std::string& number = arguments.positional[0];
    // Tested before the database is touched: a text without digits is a usage error, while a
    // number that no entry has is a failure.
    if (PhoneDigits(number).empty()) {
        throw UsageError("il numero non contiene cifre: " + number);
    }
    const std::string path = Option(arguments, "--db", DefaultDatabasePath());
    if (!IsPostgresLocation(path) && !fs::exists(path)) {
        throw Error("il database " + path + " non esiste");
    }
    if (!OpenStore(path, StoreMode::write)->Remove(number)) {
        throw Error("nessuna voce con il numero " + number);
    }
    out << "Voce con il numero " << number << " cancellata.\n";
    return kDone;
}

std::size_t DemoEntries(const Arguments& arguments)
{
    const std::string text = Option(arguments, "--entries", std::to_string(kDemoEntries));
    // The tests run left to right, so stoul sees only one to eight digits and cannot throw. The
    // comparison with 0 also catches forms such as "000".
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoul(text) == 0) {
        throw UsageError("--entries vuole un numero intero da 1 a 99999999: " + text);
    }
    return std::stoul(text);
}

void DemoOnPostgres(const std::string& uri, std::size_t entries)
{
    const std::unique_ptr<DirectoryStore> store = OpenStore(uri, StoreMode::create);
    // The demo goes only into a database without entries; existing ones are neither replaced nor
    // mixed with it.
    if (store->Count() != 0) {
        throw Error("il database " + LocationForMessages(uri) +
                    " contiene gi\xC3\xA0 delle voci: la demo non sovrascrive un database");
    }
    // One transaction: an interrupted run leaves no half directory.
    GenerateDemo(*store, entries);
}

int Demo(const Arguments& arguments, std::ostream& out)
{
    ExpectPositional(arguments, 0, "");
    const std::size_t entries = DemoEntries(arguments);
    const std::string path = Option(arguments, "--db", DefaultDatabasePath());
    if (IsPostgresLocation(path)) {
        DemoOnPostgres(path, entries);
    } else {
        if (fs::exists(path)) {
            throw Error("il file " + path + " esiste gi\xC3\xA0: la demo non sovrascrive un database");
        }
        MakeParentFolder(path);
        // Built under another name and renamed at the end, so an interrupted run leaves no half database.
        const std::string partial = path + ".partial";
        // Removing a file that does not exist is no error, so this also passes when no earlier run
        // was interrupted.
        fs::remove(partial);
        // A journal left by an interrupted run must not be replayed into the new file.
        fs::remove(partial + "-journal");
        // The store is destroyed at the end of this statement, before the file is renamed.
        GenerateDemo(*OpenStore(partial, StoreMode::create), entries);
        fs::rename(partial, path);
    }
    out << "Creato il database dimostrativo " << LocationForMessages(path) << " con " << entries << " voci.\n";
    return kDone;
}

} // namespace

// A relative or empty XDG_DATA_HOME is ignored in favour of HOME, and without HOME the path starts
// at the current folder. With XDG_DATA_HOME set to /srv/data the result is
// /srv/data/rubricon/directory.sqlite.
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
    // Help that was asked for goes to out and counts as success; a call without arguments gets the
    // same text on err and kBadArguments.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? err : out) << kGeneralHelp;
        return args.empty() ? kBadArguments : kDone;
    }
    struct Command {
        const char* help;
        std::vector<std::string> options;
        int (*run)(const Arguments&, std::ostream&);
    };
    // Each row ties a name to its help, the options Parse lets through and the function to run. A
    // new option has to be listed here, or it is refused before the function sees it.
    const std::map<std::string, Command> commands {
        {"serve", {kServeHelp, {"--listen", "--db", "--latest-version"}, Serve}},
        {"import", {kImportHelp, {"--db"}, Import}},
        {"remove", {kRemoveHelp, {"--db"}, Remove}},
        {"demo", {kDemoHelp, {"--db", "--entries"}, Demo}},
    };
    const auto command = commands.find(args[0]);
    if (command == commands.end()) {
        err << "rubricon-directory: comando sconosciuto: " << args[0] << "\n\n" << kGeneralHelp;
        return kBadArguments;
    }
    try {
        const Arguments arguments = Parse(args, command->second.options);
        // Answered before the command runs, so "import --help" works without the file that import
        // otherwise demands.
        if (arguments.help) {
            out << command->second.help;
            return kDone;
        }
        return command->second.run(arguments, out);
    } catch (const UsageError& error) {
        err << "rubricon-directory " << args[0] << ": " << error.what() << "\n\n" << command->second.help;
        return kBadArguments;
    } catch (const std::exception& error) {
        err << "rubricon-directory " << args[0] << ": " << error.what() << "\n";
        return kFailed;
    }
}

} // namespace rubricon::directory
