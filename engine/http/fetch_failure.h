#pragma once

#include <string>

namespace rubricon {

// Why a fetch failed. The windows never show it (a failed fetch reaches the
// user as the reader's missing file); a terminal or a script can.
enum class FetchFailureKind {
    hostNotFound,
    refused,
    unreachable,
    timedOut,
    closed,
    badReply,
    tooLarge,
    httpStatus,
    tooManyRedirects,
    badRedirect,
    unsupportedScheme,
    insecureRedirect,
    tunnelRefused,
    certificateInvalid,
    unknownAuthority,
    certificateExpired,
    handshakeFailed,
    badUrl,
    fileWrite,
    other,
};

struct FetchFailure {
    FetchFailureKind kind = FetchFailureKind::other;
    // The reply's status code, for httpStatus and tunnelRefused.
    unsigned status = 0;
    // The library's or the system's own words, in English.
    std::string technical {};
    // The address that was asked for, before any redirect; set by whoever asked.
    std::string url {};
    // The server whose certificate or handshake failed, or the tunnel's end.
    std::string host {};
};

// The cause as one Italian line: "connessione rifiutata", "il server ha risposto 404".
std::string FetchFailureText(const FetchFailure& failure);

} // namespace rubricon
