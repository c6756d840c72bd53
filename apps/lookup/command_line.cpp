#include "lookup/command_line.h"

#include "engine/text/cp1252.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace rubricon::lookup {

namespace {

struct CommandShape {
    const char* name;
    Command command;
    std::vector<const char*> valueNames;
    // The fewest values it takes; the rest of valueNames may be left out from the front.
    std::size_t fewest;
};

const std::array<CommandShape, 7> kCommands = {{
    {"numero", Command::numero, {"PREFISSO", "NUMERO"}, 1},
    {"numeri", Command::numeri, {}, 0},
    {"nome", Command::nome, {"COGNOME", "NOME", "DOVE"}, 3},
    {"indirizzo", Command::indirizzo, {"INDIRIZZO", "CIVICO", "LOCALITA"}, 3},
    {"aggiornamenti", Command::aggiornamenti, {}, 0},
    {"agi", Command::agi, {}, 0},
    {"ascolta", Command::ascolta, {"HOST[:PORTA]"}, 1},
}};

// The longest limit that a caller could mean; beyond it the clock arithmetic would overflow.
constexpr double kLongestLimitSeconds = 86400.0 * 365;

std::string ToWindows1252(const std::string& argument, const std::string& what)
{
    const auto converted = Utf8ToCp1252(argument);
    if (!converted) {
        throw UsageError(what + " contiene un carattere che Windows-1252 non rappresenta");
    }
    return *converted;
}

// The fewest single-character edits that turn one word into the other.
std::size_t EditDistance(const std::string& from, const std::string& to)
{
    std::vector<std::size_t> row(to.size() + 1);
    for (std::size_t j = 0; j <= to.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= from.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= to.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (from[i - 1] == to[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[to.size()];
}

// Digits with the blanks and signs that numbers are written with.
bool LooksLikeNumber(const std::string& text)
{
    return text.find_first_of("0123456789") != std::string::npos &&
           text.find_first_not_of("0123456789+-./() ") == std::string::npos;
}

// A misspelt command is within two edits of the one meant.
constexpr std::size_t kMostTypos = 2;

// What the user most likely meant by a word where the command goes.
std::string Suggestion(const std::string& name)
{
    const CommandShape* nearest = nullptr;
    std::size_t distance = kMostTypos + 1;
    for (const auto& shape : kCommands) {
        const std::size_t edits = EditDistance(name, shape.name);
        // A short word is too near to everything to be taken for a misspelling.
        if (edits < distance && edits * 2 < name.size()) {
            nearest = &shape;
            distance = edits;
        }
    }
    if (nearest) {
        return std::string("forse ") + nearest->name + "?";
    }
    if (LooksLikeNumber(name)) {
        return "per un numero: rubricon-lookup numero \"" + name + "\"";
    }
    return "per un cognome: rubricon-lookup nome \"" + name + "\" \"\" LOCALITA; vedere --help";
}

const CommandShape& FindCommand(const std::string& name)
{
    for (const auto& shape : kCommands) {
        if (name == shape.name) {
            return shape;
        }
    }
    const std::string shown = ToWindows1252(name, "Il comando");
    throw UsageError("Comando sconosciuto: " + shown + " (" + Suggestion(shown) + ")");
}

// "numero +39 02 48067070" without quotes arrives as several values.
bool IsNumberInPieces(const CommandShape& shape, const std::vector<std::string>& values)
{
    if (shape.command != Command::numero || values.size() < 2) {
        return false;
    }
    for (const auto& value : values) {
        if (!LooksLikeNumber(value)) {
            return false;
        }
    }
    // Two pieces are a prefix and a number, unless the first is a country code.
    return values.size() > 2 || values.front().starts_with('+') || values.front().starts_with("00");
}

std::string Joined(const std::vector<std::string>& values)
{
    std::string joined;
    for (const auto& value : values) {
        joined += (joined.empty() ? "" : " ") + value;
    }
    return joined;
}

std::string CountMessage(const CommandShape& shape)
{
    const std::string command = std::string("Il comando ") + shape.name;
    if (shape.valueNames.empty()) {
        return command + " non vuole argomenti";
    }
    const std::size_t most = shape.valueNames.size();
    if (shape.fewest < most) {
        std::string message =
            command + " vuole " + std::to_string(shape.fewest) + " o " + std::to_string(most) + " argomenti:";
        for (std::size_t i = most - shape.fewest; i < most; ++i) {
            message += std::string(" ") + shape.valueNames[i];
        }
        message += " oppure";
        for (const char* name : shape.valueNames) {
            message += std::string(" ") + name;
        }
        return message;
    }
    std::string message = command + " vuole " + std::to_string(most) + (most == 1 ? " argomento:" : " argomenti:");
    for (const char* name : shape.valueNames) {
        message += std::string(" ") + name;
    }
    return message;
}

std::chrono::milliseconds Limit(const std::string& text)
{
    constexpr const char* kWrongLimit = "L'opzione --limite vuole un numero di secondi maggiore di zero";
    std::size_t used = 0;
    double seconds = 0;
    try {
        seconds = std::stod(text, &used);
    } catch (const std::exception&) {
        throw UsageError(kWrongLimit);
    }
    if (used != text.size() || !std::isfinite(seconds) || seconds <= 0 || seconds > kLongestLimitSeconds) {
        throw UsageError(kWrongLimit);
    }
    // Never zero: a limit below a millisecond still gives the lookup its chance to fail on time.
    return std::max(std::chrono::milliseconds(1), std::chrono::milliseconds(std::llround(seconds * 1000)));
}

// The parser's complaint in the program's words.
std::string UsageMessage(const CLI::ParseError& error)
{
    const std::string what = error.what();
    if (what.starts_with("--proxy")) {
        return "L'opzione --proxy vuole un valore HOST:PORTA";
    }
    if (what.starts_with("--limite")) {
        return "L'opzione --limite vuole un numero di secondi maggiore di zero";
    }
    return what;
}

} // namespace

LookupRequest ParseCommandLine(const std::vector<std::string>& arguments)
{
    LookupRequest request;
    bool help = false;
    std::string proxy;
    std::string limit;
    std::vector<std::string> positional;

    CLI::App app("rubricon-lookup", "rubricon-lookup");
    app.set_help_flag();
    app.allow_extras();
    app.add_flag("-h,--help", help);
    app.add_flag("--json", request.json);
    app.add_flag("--notifica", request.notify);
    app.add_flag("--sostituisci", request.replaceName);
    // A repeated option counts once, the last one given.
    CLI::Option* proxyOption = app.add_option("--proxy", proxy)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    CLI::Option* limitOption = app.add_option("--limite", limit)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.add_option("argomenti", positional);

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        throw UsageError(UsageMessage(error));
    }
    // What looked like an option but names none; the parser leaves "--" among them.
    std::vector<std::string> unknown = app.remaining();
    std::erase(unknown, "--");
    if (help) {
        return request;
    }
    if (!unknown.empty()) {
        throw UsageError("Opzione sconosciuta: " + ToWindows1252(unknown.front(), "L'opzione") + " (vedere --help)");
    }
    if (proxyOption->count() > 0) {
        request.proxy = ToWindows1252(proxy, "Il valore di --proxy");
    }
    if (limitOption->count() > 0) {
        request.limit = Limit(limit);
    }
    if (positional.empty()) {
        throw UsageError(
            "Manca il comando: numero, numeri, nome, indirizzo, aggiornamenti, agi o ascolta (vedere --help)");
    }

    const CommandShape& shape = FindCommand(positional.front());
    const std::vector<std::string> values(positional.begin() + 1, positional.end());
    if (IsNumberInPieces(shape, values)) {
        throw UsageError("Un numero con spazi va tra virgolette: rubricon-lookup numero \"" +
                         ToWindows1252(Joined(values), "Il numero") + "\"");
    }
    const std::size_t count = positional.size() - 1;
    if (count < shape.fewest || count > shape.valueNames.size()) {
        throw UsageError(CountMessage(shape));
    }
    if (request.notify && shape.command != Command::ascolta) {
        throw UsageError("L'opzione --notifica vale solo con il comando ascolta");
    }
    if (request.replaceName && shape.command != Command::agi) {
        throw UsageError("L'opzione --sostituisci vale solo con il comando agi");
    }
    request.command = shape.command;
    const std::size_t firstName = shape.valueNames.size() - count;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string what = std::string("Il valore di ") + shape.valueNames[firstName + i];
        request.values.push_back(ToWindows1252(positional[i + 1], what));
    }
    return request;
}

bool WantsJson(const std::vector<std::string>& arguments)
{
    for (const auto& argument : arguments) {
        if (argument == "--") {
            return false;
        }
        if (argument == "--json") {
            return true;
        }
    }
    return false;
}

ProxyFields SplitProxy(const std::string& value)
{
    // Without a colon the port is empty, which the proxy editor refuses.
    const auto colon = value.rfind(':');
    if (colon == std::string::npos) {
        return {value, {}};
    }
    return {value.substr(0, colon), value.substr(colon + 1)};
}

std::string HelpText()
{
    return "Uso: rubricon-lookup [OPZIONI] COMANDO ARGOMENTI...\n"
           "\n"
           "Cerca persone e aziende negli elenchi telefonici italiani, come le\n"
           "ricerche della finestra principale di Rubricon, e dice chi sta chiamando.\n"
           "\n"
           "Comandi:\n"
           "  numero PREFISSO NUMERO              ricerca del nominativo dal numero di telefono\n"
           "  numero NUMERO                       lo stesso da un numero intero, come 06 1234 5678,\n"
           "                                      +39 06 12345678 o 3471234567\n"
           "  numeri                              un numero intero per riga dallo standard input,\n"
           "                                      un risultato per riga\n"
           "  nome COGNOME NOME DOVE              ricerca per cognome (o ragione sociale), nome e localit\xC3\xA0\n"
           "  indirizzo INDIRIZZO CIVICO LOCALITA ricerca per indirizzo, numero civico e localit\xC3\xA0\n"
           "  aggiornamenti                       controlla se \xC3\xA8 disponibile una nuova versione\n"
           "  agi                                 identificativo del chiamante per Asterisk, dal piano\n"
           "                                      di chiamata: AGI(rubricon-lookup,agi)\n"
           "  ascolta HOST[:PORTA]                segue il monitor delle chiamate di un router\n"
           "                                      (porta 1012 se non indicata) e dice chi chiama\n"
           "\n"
           "Ogni argomento vale come il testo scritto nel campo corrispondente; un campo\n"
           "vuoto si indica con \"\". Dopo -- nessun argomento \xC3\xA8 preso per un'opzione.\n"
           "\n"
           "Opzioni:\n"
           "  --json              stampa JSON: un oggetto, o un oggetto per riga con numeri e ascolta\n"
           "  --proxy HOST:PORTA  usa un proxy HTTP\n"
           "  --limite SECONDI    tempo massimo di ogni ricerca, controllo degli aggiornamenti\n"
           "                      compreso (agi: 3 secondi se non indicato)\n"
           "  --notifica          con ascolta, mostra anche una notifica sul desktop\n"
           "  --sostituisci       con agi, sostituisce anche il nome dato dalla rete\n"
           "  -h, --help          mostra questo aiuto\n"
           "\n"
           "Il risultato va sullo standard output; errori, messaggi e indirizzi da\n"
           "aprire vanno sullo standard error. Quando la pagina non si \xC3\xA8 potuta\n"
           "scaricare, una seconda riga d'errore ne dice la causa (in JSON, \"dettaglio\").\n"
           "\n"
           "Stato d'uscita:\n"
           "  0  ricerca riuscita (numeri: ogni numero ha trovato un intestatario)\n"
           "  1  errore\n"
           "  2  riga di comando sbagliata\n"
           "  3  la pagina della ricerca inversa non contiene un risultato riconoscibile\n"
           "     (numeri: almeno un numero non ha trovato un intestatario)\n"
           "  4  la ricerca non si \xC3\xA8 conclusa entro il tempo di --limite\n"
           "agi finisce sempre con 0, per non interrompere mai una chiamata; ascolta non\n"
           "finisce da s\xC3\xA9.\n"
           "\n"
           "Variabili d'ambiente: RUBRICON_REVERSE_HOST, RUBRICON_DIRECTORY_HOST, TEMP,\n"
           "LC_ALL, LC_MESSAGES e LANG (la lingua delle parole del sistema nei messaggi).\n";
}

} // namespace rubricon::lookup
