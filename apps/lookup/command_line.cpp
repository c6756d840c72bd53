#include "lookup/command_line.h"

#include "engine/build_config.h"

#include "command_line/italian_help.h"
#include "command_line/usage_complaint.h"
#include "engine/build_config.h"
#include "engine/text/cp1252.h"
#include "lookup/commands/aggiornamenti.h"
#include "lookup/commands/agi.h"
#include "lookup/commands/ascolta.h"
#include "lookup/commands/command_values.h"
#include "lookup/commands/indirizzo.h"
#include "lookup/commands/nome.h"
#include "lookup/commands/numeri.h"
#include "lookup/commands/numero.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>

namespace rubricon::lookup {

namespace {

// The longest limit that a caller could mean; beyond it the clock arithmetic would overflow.
constexpr double kLongestLimitSeconds = 86400.0 * 365;
constexpr const char* kWrongLimit = "L'opzione --limite vuole un numero di secondi maggiore di zero";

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

// A misspelt command is within two edits of the one meant.
constexpr std::size_t kMostTypos = 2;

// The name among names that typed most likely misspells, if one is near enough.
std::optional<std::string> Nearest(const std::string& typed, const std::vector<std::string>& names)
{
    std::optional<std::string> nearest;
    std::size_t distance = kMostTypos + 1;
    for (const std::string& name : names) {
        const std::size_t edits = EditDistance(typed, name);
        // A short word is too near to everything to be taken for a misspelling.
        if (edits < distance && edits * 2 < typed.size()) {
            nearest = name;
            distance = edits;
        }
    }
    return nearest;
}

// What the user most likely meant by a word where the command goes; number is
// the whole number the words from there on spell, when they spell one.
std::string Suggestion(const CLI::App& program, const std::string& name, const std::string& number)
{
    std::vector<std::string> commands;
    for (const CLI::App* command : program.get_subcommands({})) {
        commands.push_back(command->get_name());
    }
    if (const std::optional<std::string> nearest = Nearest(name, commands)) {
        return "forse " + *nearest + "?";
    }
    if (!number.empty()) {
        return "per un numero: rubricon-lookup numero \"" + number + "\"";
    }
    return "per un cognome: rubricon-lookup nome \"" + name + "\" \"\" LOCALITA; vedere --help";
}

// What the parser left over that looks like an option, as CLI11 tells them: "-3" is a
// value; after "--" nothing is an option.
std::optional<std::string> UnknownOption(const std::vector<std::string>& arguments,
                                         const std::vector<std::string>& extras)
{
    const auto mark = std::find(arguments.begin(), arguments.end(), "--");
    for (const std::string& extra : extras) {
        if (extra.size() > 1 && extra.front() == '-' && std::isdigit(static_cast<unsigned char>(extra[1])) == 0 &&
            std::find(arguments.begin(), mark, extra) != mark) {
            return extra;
        }
    }
    return std::nullopt;
}

// The program's option that a misspelt one most likely meant, if any is near enough.
std::optional<std::string> NearestOption(const CLI::App& program, const std::string& typed)
{
    std::vector<std::string> options;
    for (const CLI::Option* option : program.get_options()) {
        for (const std::string& name : option->get_lnames()) {
            options.push_back("--" + name);
        }
    }
    return Nearest(typed, options);
}

void RefuseUnknownOption(const CLI::App& program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& extras)
{
    if (const std::optional<std::string> unknown = UnknownOption(arguments, extras)) {
        const std::optional<std::string> meant = NearestOption(program, unknown->substr(0, unknown->find('=')));
        throw UsageError("Opzione sconosciuta: " + ToWindows1252(*unknown, "L'opzione") +
                         (meant ? " (forse " + *meant + "?)" : " (vedere --help)"));
    }
}

// Without a command: the word in its place, if any, is an unknown one.
void RefuseNoCommand(const CLI::App& program)
{
    std::vector<std::string> words = program.remaining();
    std::erase(words, "--");
    if (words.empty()) {
        throw UsageError(
            "Manca il comando: numero, numeri, nome, indirizzo, aggiornamenti, agi o ascolta (vedere --help)");
    }
    const std::string shown = ToWindows1252(words.front(), "Il comando");
    // "06 56945634" typed without quotes is two words: the suggestion keeps them together.
    std::string number;
    for (const std::string& word : words) {
        if (!LooksLikeNumber(word)) {
            break;
        }
        number += (number.empty() ? "" : " ") + word;
    }
    throw UsageError("Comando sconosciuto: " + shown + " (" + Suggestion(program, shown, number) + ")");
}

// CLI11 looks for the command before "--" only; the first word after it is the command too
// when none came before: "-- numero 06 1234" is read as "numero -- 06 1234".
std::vector<std::string> CommandBeforeMark(std::vector<std::string> arguments, const CLI::App& program)
{
    const auto mark = std::find(arguments.begin(), arguments.end(), "--");
    const auto isCommand = [&](const std::string& word) {
        return !program.get_subcommands([&](const CLI::App* command) { return command->check_name(word); }).empty();
    };
    if (mark != arguments.end() && mark + 1 != arguments.end() && isCommand(*(mark + 1)) &&
        std::none_of(arguments.begin(), mark, isCommand)) {
        std::iter_swap(mark, mark + 1);
    }
    return arguments;
}

// The parser's complaint in the program's words.
std::string UsageMessage(const CLI::App& program, const CLI::ParseError& error)
{
    const std::string what = error.what();
    if (dynamic_cast<const CLI::ValidationError*>(&error)) {
        return UsageComplaint(program, error);
    }
    if (what.starts_with("--proxy")) {
        return "L'opzione --proxy vuole un valore HOST:PORTA";
    }
    if (what.starts_with("--limite")) {
        return kWrongLimit;
    }
    return what;
}

} // namespace

LookupRequest ParseCommandLine(const std::vector<std::string>& arguments)
{
    LookupRequest request;
    std::string proxy;
    double limit = 0;

    CLI::App program(
        "Cerca persone e aziende negli elenchi telefonici italiani, come le ricerche\n"
        "della finestra principale di Rubricon, e dice chi sta chiamando.",
        "rubricon-lookup");
    UseItalianHelp(program);
    program.allow_extras();
    // The options stand anywhere, after the command too.
    program.fallthrough();
    program.require_subcommand(0, 1);
    program.add_flag("--json", request.json, "stampa JSON: un oggetto, o un oggetto per riga con numeri e ascolta");
    // A repeated option counts once, the last one given.
    CLI::Option* proxyOption =
        program.add_option("--proxy", proxy, "usa un proxy HTTP")
            ->type_name("HOST:PORTA")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
            ->check(CLI::Validator(
                [](std::string& value) {
                    return Utf8ToCp1252(value) ? ""
                                               : "Il valore di --proxy contiene un carattere che Windows-1252 non "
                                                 "rappresenta";
                },
                ""));
    // NaN passes CLI::Range, every comparison with it being false.
    const CLI::Validator notNaN(
        [](std::string& value) {
            double seconds = 0;
            return CLI::detail::lexical_cast(value, seconds) && !std::isnan(seconds) ? "" : "NaN";
        },
        "");
    CLI::Option* limitOption =
        program
            .add_option("--limite", limit, "tempo massimo di ogni ricerca (se non indicato: agi 3 secondi, ascolta 10)")
            ->type_name("SECONDI")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast)
            ->check(Refusing(notNaN & CLI::Range(std::numeric_limits<double>::denorm_min(), kLongestLimitSeconds),
                             [](const std::string&) { return kWrongLimit; }));
    program.set_version_flag("--version", std::string("rubricon-lookup ") + kVersionText, "mostra la versione ed esce");
    program.add_flag("--notifica", request.notify, "con ascolta, mostra anche una notifica sul desktop");
    program.add_flag("--sostituisci", request.replaceName, "con agi, sostituisce anche il nome dato dalla rete");
    AddNumero(program, request);
    AddNumeri(program, request);
    AddNome(program, request);
    AddIndirizzo(program, request);
    AddAggiornamenti(program, request);
    AddAgi(program, request);
    AddAscolta(program, request);
    program.footer(
        "Ogni argomento vale come il testo scritto nel campo corrispondente; un campo\n"
        "vuoto si indica con \"\". Dopo -- nessun argomento \xC3\xA8 preso per un'opzione.\n"
        "\n"
        "Il risultato va sullo standard output; errori, messaggi e indirizzi da\n"
        "aprire vanno sullo standard error. Quando la pagina non si \xC3\xA8 potuta\n"
        "scaricare, una seconda riga d'errore ne dice la causa (in JSON, \"dettaglio\").\n"
        "\n"
        "Stato d'uscita:\n"
        "  0  ricerca riuscita (numeri: ogni numero ha trovato un intestatario)\n"
        "  1  errore, anche un servizio non raggiunto\n"
        "  2  riga di comando sbagliata\n"
        "  3  nessun risultato: l'elenco non ha ci\xC3\xB2 che si \xC3\xA8 cercato, o la pagina della\n"
        "     ricerca inversa non contiene un risultato riconoscibile\n"
        "     (numeri: almeno un numero non ha trovato un intestatario)\n"
        "  4  la ricerca non si \xC3\xA8 conclusa entro il tempo di --limite\n"
        "agi finisce sempre con 0, per non interrompere mai una chiamata; ascolta non\n"
        "finisce da s\xC3\xA9.\n"
        "\n"
        "Variabili d'ambiente: RUBRICON_REVERSE_HOST, RUBRICON_DIRECTORY_HOST, TEMP,\n"
        "LC_ALL, LC_MESSAGES e LANG (la lingua delle parole del sistema nei messaggi).");
    // Runs before the command's callback.
    program.parse_complete_callback([&] {
        RefuseUnknownOption(program, arguments, program.remaining(true));
        if (program.get_subcommands().empty()) {
            RefuseNoCommand(program);
        }
    });

    const auto help = [&] {
        request.command = Command::help;
        request.values.clear();
        request.help = program.help();
        return request;
    };
    // CLI11 takes the arguments last first.
    const std::vector<std::string> ordered = CommandBeforeMark(arguments, program);
    std::vector<std::string> reversed(ordered.rbegin(), ordered.rend());
    try {
        program.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        return help();
    } catch (const CLI::CallForVersion& version) {
        // Printed and done with, as the help is.
        request.command = Command::help;
        request.values.clear();
        request.help = std::string(version.what()) + "\n";
        return request;
    } catch (const CLI::ParseError& error) {
        // CLI11 checks the values before it heeds --help and what was left over: those two come first.
        if (dynamic_cast<const CLI::ValidationError*>(&error)) {
            const std::vector<CLI::App*> command = program.get_subcommands();
            if (program.get_help_ptr()->count() > 0 ||
                (!command.empty() && command.front()->get_help_ptr()->count() > 0)) {
                return help();
            }
            RefuseUnknownOption(program, arguments, program.remaining(true));
        }
        throw UsageError(UsageMessage(program, error));
    }
    if (proxyOption->count() > 0) {
        request.proxy = *Utf8ToCp1252(proxy);
    }
    if (limitOption->count() > 0) {
        // Never zero: a limit below a millisecond still gives the lookup its chance to fail on time.
        request.limit = std::max(std::chrono::milliseconds(1), std::chrono::milliseconds(std::llround(limit * 1000)));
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

} // namespace rubricon::lookup
