/*
 * Turns a failure's kind into one Italian line through a single switch, adding the status, host or
 * technical text where the wording has a place for it.
 */
#include "engine/http/fetch_failure.h"

namespace rubricon {

std::string FetchFailureText(const FetchFailure& failure)
{
    switch (failure.kind) {
    case FetchFailureKind::hostNotFound: return "nome del server sconosciuto";
    case FetchFailureKind::refused: return "connessione rifiutata";
    case FetchFailureKind::unreachable: return "server non raggiungibile";
    case FetchFailureKind::timedOut: return "tempo scaduto";
    case FetchFailureKind::closed: return "il server ha chiuso la connessione";
    case FetchFailureKind::badReply: return "risposta HTTP non valida";
    case FetchFailureKind::tooLarge: return "risposta troppo grande";
    case FetchFailureKind::httpStatus: return "il server ha risposto " + std::to_string(failure.status);
    case FetchFailureKind::tooManyRedirects: return "troppi reindirizzamenti";
    case FetchFailureKind::badRedirect: return "reindirizzamento a un indirizzo non valido";
    case FetchFailureKind::unsupportedScheme: return "solo gli indirizzi http e https sono supportati";
    case FetchFailureKind::insecureRedirect: return "reindirizzamento da https a http rifiutato";
    // The status here is the proxy's answer to CONNECT, not the server's: a 407 for example.org
    // reads "il proxy ha rifiutato il tunnel verso example.org (risposta 407)".
    case FetchFailureKind::tunnelRefused:
        return "il proxy ha rifiutato il tunnel verso " + failure.host + " (risposta " +
               std::to_string(failure.status) + ")";
    case FetchFailureKind::certificateInvalid: return "certificato non valido per " + failure.host;
    // \xE8 and \xE0 are è and à as single Latin-1 bytes, so this text is not UTF-8. A hex escape
    // takes in every hex digit that follows; the space ends it here.
    case FetchFailureKind::unknownAuthority:
        return "il certificato di " + failure.host + " \xE8 firmato da un'autorit\xE0 sconosciuta";
    case FetchFailureKind::certificateExpired: return "il certificato di " + failure.host + " \xE8 scaduto";
    case FetchFailureKind::handshakeFailed: return "negoziazione TLS con " + failure.host + " non riuscita";
    case FetchFailureKind::badUrl: return "indirizzo non valido";
    case FetchFailureKind::fileWrite: return "impossibile scrivere il file temporaneo (" + failure.technical + ")";
    // Leaves the switch for the line below, which also takes a value outside the enumerators.
    case FetchFailureKind::other: break;
    }
    return "errore: " + failure.technical;
}

} // namespace rubricon
