#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rubricon::lookup {

enum class Command { numero, nome, indirizzo, aggiornamenti, help };

// What the command line asks for; every text is already Windows-1252.
struct LookupRequest {
    Command command = Command::help;
    // The field texts in the order the command names them.
    std::vector<std::string> values;
    bool json = false;
    std::optional<std::string> proxy;
};

// Options may stand anywhere; "--" makes every later argument a value, so
// that a value may start with "--". Throws Error with an Italian message
// for a wrong command line or an argument that Windows-1252 cannot hold.
LookupRequest ParseCommandLine(const std::vector<std::string>& arguments);

// Whether the output is to be JSON, known even when the rest is wrong.
bool WantsJson(const std::vector<std::string>& arguments);

// "--proxy HOST:PORT" split at its last colon, as the proxy editor's two fields.
struct ProxyFields {
    std::string host;
    std::string port;
};
ProxyFields SplitProxy(const std::string& value);

// The Italian help text, in UTF-8.
std::string HelpText();

} // namespace rubricon::lookup
