/*
 * Words system errors for the user. SystemErrorText asks UserReadsItalian first, then looks the
 * error up in the Italian tables, and falls back to the error's own message when the locale is not
 * Italian or the tables have no entry. ErrnoText wraps a plain errno value so that it takes the
 * same path.
 */
#include "lookup/output/system_text.h"

#include <boost/asio/error.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace rubricon::lookup {

namespace {

// The texts of the errors that the terminal commands meet, as the Italian C library words them.
const char* ItalianErrnoText(int errorNumber)
{
    switch (errorNumber) {
    case ECONNREFUSED: return "Connessione rifiutata";
    case ECONNRESET: return "Connessione interrotta dal corrispondente";
    // Accented letters are spelled as UTF-8 bytes, so the result does not depend on the encoding
    // of the source.
    case ENOTCONN: return "Il socket di destinazione non \xC3\xA8 connesso";
    case ECONNABORTED: return "Connessione interrotta per un problema software";
    case ETIMEDOUT: return "Connessione scaduta";
    case EHOSTUNREACH: return "Nessun instradamento per l'host";
    case EHOSTDOWN: return "L'host non \xC3\xA8 attivo";
    case ENETUNREACH: return "La rete non \xC3\xA8 raggiungibile";
    case ENETDOWN: return "La rete non \xC3\xA8 disponibile";
    case EADDRNOTAVAIL: return "Impossibile assegnare l'indirizzo richiesto";
    case EPIPE: return "Pipe interrotta";
    case ENOENT: return "File o directory non esistente";
    case EACCES: return "Permesso negato";
    case EPERM: return "Operazione non permessa";
    case ENOMEDIUM: return "Nessun supporto trovato";
    case ENXIO: return "Device o indirizzo non esistente";
    case ENOMEM: return "Impossibile allocare memoria";
    case EMFILE: return "Troppi file aperti";
    // Null means no Italian wording, and SystemErrorText then uses the system's message.
    default: return nullptr;
    }
}

const char* ItalianText(const boost::system::error_code& error)
{
    namespace asio = boost::asio::error;
    // On POSIX both categories hold errno values, so one table serves them. The resolver and
    // end-of-stream errors below belong to Asio's own categories, where the same numbers mean
    // other things, and are compared as whole error codes.
    if (error.category() == boost::system::system_category() || error.category() == boost::system::generic_category()) {
        return ItalianErrnoText(error.value());
    }
    if (error == asio::eof) {
        return "Fine del flusso";
    }
    if (error == asio::host_not_found) {
        return "Host sconosciuto";
    }
    if (error == asio::host_not_found_try_again) {
        return "Host sconosciuto, riprovare pi\xC3\xB9 tardi";
    }
    if (error == asio::service_not_found) {
        return "Servizio sconosciuto";
    }
    return nullptr;
}

} // namespace

bool UserReadsItalian()
{
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty variable counts as unset, and the next one is tried.
        if (value == nullptr || *value == '\0') {
            continue;
        }
        const std::string_view locale = value;
        // The first variable with a value decides alone: LC_ALL=C with LANG=it_IT.UTF-8 gives
        // false. The separator after "it" keeps out longer language codes that merely begin with
        // these letters.
        return locale == "it" || locale.starts_with("it_") || locale.starts_with("it.") || locale.starts_with("it@");
    }
    return false;
}

std::string SystemErrorText(const boost::system::error_code& error)
{
    if (UserReadsItalian()) {
        if (const char* text = ItalianText(error)) {
            return text;
        }
    }
    return error.message();
}

std::string ErrnoText(int errorNumber)
{
    // The generic category leads ItalianText to the errno table.
    return SystemErrorText(boost::system::error_code(errorNumber, boost::system::generic_category()));
}

} // namespace rubricon::lookup
