#include "lookup/command_line.h"

#include "engine/cp1252.h"
#include "engine/errors.h"

#include <array>

namespace rubricon::lookup {

namespace {

struct CommandSpec {
    const char* name;
    Command command;
    std::vector<const char*> valueNames;
};

const std::array<CommandSpec, 4> kCommands = {{
    {"numero", Command::numero, {"PREFISSO", "NUMERO"}},
    {"nome", Command::nome, {"COGNOME", "NOME", "DOVE"}},
    {"indirizzo", Command::indirizzo, {"INDIRIZZO", "CIVICO", "LOCALITA"}},
    {"aggiornamenti", Command::aggiornamenti, {}},
}};

std::string ToWindows1252(const std::string& argument, const std::string& what)
{
    const auto converted = Utf8ToCp1252(argument);
    if (!converted)
        throw Error(what + " contiene un carattere che Windows-1252 non rappresenta");
    return *converted;
}

const CommandSpec& FindCommand(const std::string& name)
{
    for (const auto& spec : kCommands) {
        if (name == spec.name)
            return spec;
    }
    throw Error("Comando sconosciuto: " + ToWindows1252(name, "Il comando") + " (vedere --help)");
}

std::string CountMessage(const CommandSpec& spec)
{
    const std::string command = std::string("Il comando ") + spec.name;
    if (spec.valueNames.empty())
        return command + " non vuole argomenti";
    std::string message = command + " vuole " + std::to_string(spec.valueNames.size()) + " argomenti:";
    for (const char* name : spec.valueNames)
        message += std::string(" ") + name;
    return message;
}

} // namespace

LookupRequest ParseCommandLine(const std::vector<std::string>& arguments)
{
    LookupRequest request;
    bool help = false;
    bool optionsEnded = false;
    std::vector<std::string> positional;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || !argument.starts_with("--")) {
            positional.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else if (argument == "--help") {
            help = true;
        } else if (argument == "--json") {
            request.json = true;
        } else if (argument == "--proxy") {
            if (i + 1 == arguments.size())
                throw Error("L'opzione --proxy vuole un valore HOST:PORTA");
            request.proxy = ToWindows1252(arguments[++i], "Il valore di --proxy");
        } else if (argument.starts_with("--proxy=")) {
            request.proxy = ToWindows1252(argument.substr(8), "Il valore di --proxy");
        } else {
            throw Error("Opzione sconosciuta: " + ToWindows1252(argument, "L'opzione") + " (vedere --help)");
        }
    }
    if (help)
        return request;
    if (positional.empty())
        throw Error("Manca il comando: numero, nome, indirizzo o aggiornamenti (vedere --help)");

    const CommandSpec& spec = FindCommand(positional.front());
    if (positional.size() - 1 != spec.valueNames.size())
        throw Error(CountMessage(spec));
    request.command = spec.command;
    for (std::size_t i = 0; i < spec.valueNames.size(); ++i)
        request.values.push_back(ToWindows1252(positional[i + 1], std::string("Il valore di ") + spec.valueNames[i]));
    return request;
}

bool WantsJson(const std::vector<std::string>& arguments)
{
    for (const auto& argument : arguments) {
        if (argument == "--")
            return false;
        if (argument == "--json")
            return true;
    }
    return false;
}

ProxyFields SplitProxy(const std::string& value)
{
    // Without a colon the port is empty, which the proxy editor refuses.
    const auto colon = value.rfind(':');
    if (colon == std::string::npos)
        return {value, {}};
    return {value.substr(0, colon), value.substr(colon + 1)};
}

std::string HelpText()
{
    return "Uso: rubricon-lookup [--json] [--proxy HOST:PORTA] COMANDO ARGOMENTI...\n"
           "\n"
           "Cerca persone e aziende negli elenchi telefonici italiani, come le\n"
           "ricerche della finestra principale di Rubricon.\n"
           "\n"
           "Comandi:\n"
           "  numero PREFISSO NUMERO              ricerca del nominativo dal numero di telefono\n"
           "  nome COGNOME NOME DOVE              ricerca per cognome (o ragione sociale), nome e localit\xC3\xA0\n"
           "  indirizzo INDIRIZZO CIVICO LOCALITA ricerca per indirizzo, numero civico e localit\xC3\xA0\n"
           "  aggiornamenti                       controlla se \xC3\xA8 disponibile una nuova versione\n"
           "\n"
           "Ogni argomento vale come il testo scritto nel campo corrispondente; un campo\n"
           "vuoto si indica con \"\". Dopo -- nessun argomento \xC3\xA8 preso per un'opzione.\n"
           "\n"
           "Opzioni:\n"
           "  --json              stampa un solo oggetto JSON\n"
           "  --proxy HOST:PORTA  usa un proxy HTTP\n"
           "  --help              mostra questo aiuto\n"
           "\n"
           "Il risultato va sullo standard output; errori, messaggi e indirizzi da\n"
           "aprire vanno sullo standard error. Quando la pagina non si \xC3\xA8 potuta\n"
           "scaricare, una seconda riga d'errore ne dice la causa (in JSON, \"dettaglio\").\n"
           "\n"
           "Stato d'uscita:\n"
           "  0  ricerca riuscita\n"
           "  1  errore (anche una riga di comando sbagliata)\n"
           "  3  la pagina della ricerca inversa non contiene un risultato riconoscibile\n"
           "\n"
           "Variabili d'ambiente: RUBRICON_REVERSE_HOST, RUBRICON_DIRECTORY_HOST, TEMP.\n";
}

} // namespace rubricon::lookup
