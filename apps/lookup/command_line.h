#pragma once

#include "command_line/usage_error.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace rubricon::lookup {

enum class Command { numero, numeri, nome, indirizzo, aggiornamenti, agi, ascolta, help };

// What the command line asks for; every text is already Windows-1252.
struct LookupRequest {
    Command command = Command::help;
    // The field texts in the order the command names them; numero has one
    // (the whole number) or two (prefix and number), ascolta HOST[:PORTA].
    std::vector<std::string> values;
    bool json = false;
    std::optional<std::string> proxy;
    // How long one lookup may take, the update check included.
    std::optional<std::chrono::milliseconds> limit;
    // ascolta: each call also as a desktop notification.
    bool notify = false;
    // agi: a name that the network gave with the call is replaced too.
    bool replaceName = false;
    // help: the help asked for, of the program or of one command.
    std::string help;
};

// Options may stand anywhere, as --opt VALUE or --opt=VALUE; "--" makes
// every later argument a value, so that a value may start with "-". Throws
// UsageError with an Italian message for a wrong command line or an
// argument that Windows-1252 cannot hold.
LookupRequest ParseCommandLine(const std::vector<std::string>& arguments);

// Whether the output is to be JSON, known even when the rest is wrong.
bool WantsJson(const std::vector<std::string>& arguments);

// "--proxy HOST:PORT" split at its last colon, as the proxy editor's two fields.
struct ProxyFields {
    std::string host;
    std::string port;
};
ProxyFields SplitProxy(const std::string& value);

} // namespace rubricon::lookup
