/*
 * Registers the serve command and runs the HTTP service until a signal stops it. Serve turns
 * --listen into an endpoint, makes sure an SQLite database exists, builds the service, ties SIGINT
 * and SIGTERM to its Stop and then enters Run. This happens inside the parse callback, so
 * RunCommandLine's call to parse lasts as long as the service and its handlers receive what Serve
 * throws.
 */
#include "directory_cli/commands/serve.h"

#include "command_line/usage_complaint.h"
#include "command_line/usage_error.h"
#include "directory/service/threaded_service.h"
#include "directory/store/open_store.h"
#include "directory_cli/command_line.h"
#include "directory_cli/commands/database.h"
#include "engine/build_config.h"
#include "engine/text/errors.h"

#include <boost/asio/signal_set.hpp>

#include <filesystem>
#include <iostream>
#include <memory>

namespace rubricon::directory {

namespace {

// Each thread holds a database connection; more than this helps no machine.
constexpr unsigned kMaxServiceThreads = 256;

// The defaults apply to whatever the command line leaves out. The address is loopback, so other
// machines cannot connect until --listen names another one.
struct ServeOptions {
    std::string listen = "127.0.0.1:8631";
    std::string db = DefaultDatabasePath();
    std::string latestVersion = kVersionText;
    unsigned threads = DefaultServiceThreads();
    std::string contact;
};

boost::asio::ip::tcp::endpoint ListenEndpoint(const std::string& text)
{
    // The last colon separates the port, because an IPv6 address has colons of its own:
    // "[::1]:8631" splits into "[::1]" and "8631".
    const std::size_t colon = text.rfind(':');
    // The distance from the colon to the end counts the colon too, so 6 allows five digits:
    // ":8631" measures 5, ":123456" measures 7 and is refused. With digits alone and at most five
    // of them, stoul below can neither fail nor overflow.
    if (colon == std::string::npos || colon + 1 == text.size() ||
        text.find_first_not_of("0123456789", colon + 1) != std::string::npos || text.size() - colon > 6) {
        throw UsageError("--listen vuole INDIRIZZO:PORTA, come 127.0.0.1:8631: " + text);
    }
    const unsigned long port = std::stoul(text.substr(colon + 1));
    std::string host = text.substr(0, colon);
    // The brackets belong to the written form and make_address wants the bare address: "[::1]"
    // becomes "::1".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    boost::system::error_code error;
    // Accepts numeric addresses and resolves no names, so "localhost:8631" is refused, as is an
    // empty host.
    const auto address = boost::asio::ip::make_address(host, error);
    // Five digits can still exceed the range of a port, as 70000 does; the test makes the
    // narrowing cast below lossless.
    if (error || port > 65535) {
        throw UsageError("--listen: indirizzo IP o porta non validi: " + text);
    }
    return {address, static_cast<unsigned short>(port)};
}

void Serve(const ServeOptions& options, std::ostream& out)
{
    // Parsed first, so a bad address is reported as a usage error even when the database is
    // missing too.
    const auto endpoint = ListenEndpoint(options.listen);
    const std::string& path = options.db;
    // Tested here rather than with RefuseMissingDatabase, because this message also names the
    // commands that create a database.
    if (!IsPostgresLocation(path) && !std::filesystem::exists(path)) {
        throw Error("il database " + path +
                    " non esiste: crearlo con 'rubricon-directory demo' o 'rubricon-directory import'");
    }
    // One line per request goes to standard error, the journal under the service unit.
    ThreadedService service(path, ServiceSettings(options.latestVersion, options.contact), endpoint, options.threads,
                            std::cerr);
    // Set up before Run, so a signal that arrives in between is kept for the handler instead of
    // killing the process. Declared after service, signals is destroyed before the service whose
    // context it uses.
    boost::asio::signal_set signals(service.MainContext(), SIGINT, SIGTERM);
    signals.async_wait([&](const boost::system::error_code&, int) { service.Stop(); });
    // The port is asked of the service because endpoint still holds 0 if --listen gave port 0.
    // endl flushes, so the line is visible before Run takes over.
    out << "rubricon-directory: in ascolto su " << endpoint.address().to_string() << ":" << service.Port()
        << " (database " << LocationForMessages(path) << ")" << std::endl;
    // A missing contact is a warning and does not stop the service from starting.
    if (options.contact.empty()) {
        // The public pages then tell whoever asks to be erased that nobody can be asked.
        std::cerr << "rubricon-directory: attenzione: manca il recapito per le richieste di cancellazione "
                     "(--contact, o CONTACT in /etc/default/rubricon-directory); la pagina iniziale dice che non "
                     "\xC3\xA8 stato indicato"
                  << std::endl;
    }
    service.Run();
}

} // namespace

void AddServe(CLI::App& program, std::ostream& out)
{
    const auto options = std::make_shared<ServeOptions>();
    CLI::App* serve = program.add_subcommand("serve", "risponde alle ricerche di Rubricon su HTTP/1.1");
    serve
        ->add_option("--listen", options->listen,
                     "indirizzo IP e porta (predefinito 127.0.0.1:8631;\nper IPv6 [::1]:8631)")
        ->type_name("INDIRIZZO:PORTA");
    AddDatabaseOption(*serve, options->db);
    serve
        ->add_option("--latest-version", options->latestVersion,
                     "versione pubblicata in /lastver.txt (predefinita: quella del programma)")
        ->type_name("TESTO");
    // The check runs during parsing, after this function has returned, so its lambda keeps a copy
    // of this text.
    const std::string most = std::to_string(kMaxServiceThreads);
    serve
        ->add_option("--threads", options->threads,
                     "quanti thread rispondono, da 1 a " + most +
                         ", ciascuno con la sua connessione\nal database (predefinito: uno per processore)")
        ->type_name("N")
        ->check(Refusing(CLI::Range(1u, kMaxServiceThreads), [most](const std::string& value) {
            return "--threads vuole un numero intero da 1 a " + most + ": " + value;
        }));
    serve
        ->add_option("--contact", options->contact,
                     "recapito del gestore per le richieste di cancellazione e di consenso\n"
                     "alla ricerca inversa, mostrato nella pagina iniziale")
        ->type_name("TESTO");
    serve->callback([options, &out] { Serve(*options, out); });
}

} // namespace rubricon::directory
