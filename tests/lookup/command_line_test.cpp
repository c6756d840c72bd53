/*
 * Checks how a list of arguments becomes a LookupRequest and which Italian message a refused one
 * gives. Tables of cases drive ParseCommandLine: one compares command, values, JSON flag and
 * proxy, one the UsageError text, and one the time limit and the notification flag. WantsJson is
 * asked separately about the raw arguments, and SplitProxy cuts into host and port the proxy value
 * that the parser keeps whole. The functions are called directly, without starting a program or a
 * server, so a case depends on nothing but its own arguments.
 */
#include "engine/text/errors.h"
#include "lookup/command_line.h"

#include <gtest/gtest.h>

namespace rubricon::lookup {
namespace {

using Arguments = std::vector<std::string>;

TEST(ParseCommandLine, CommandsValuesAndOptions)
{
    // The first four members after the name are compared one to one with the request. A proxy of
    // std::nullopt means that the option was absent, which is not the same as an empty text.
    struct Case {
        const char* name;
        Arguments arguments;
        Command command;
        Arguments values;
        bool json;
        std::optional<std::string> proxy;
    };
    // Options may stand before, between or after the values, and an empty argument still takes its
    // place as a value. The texts here are UTF-8 while the expected values are Windows-1252: the à
    // of San Donà goes in as two bytes and comes out as the single byte E0. Only "--" turns a
    // known option such as --json into a value; -3 is one even without it.
    const Case cases[] = {
        {"numero", {"numero", "02", "1234567"}, Command::numero, {"02", "1234567"}, false, std::nullopt},
        {"options between values, empty value kept",
         {"nome", "De Luca", "--json", "", "Reggio Emilia"},
         Command::nome,
         {"De Luca", "", "Reggio Emilia"},
         true,
         std::nullopt},
        {"proxy as two arguments",
         {"--proxy", "10.0.0.1:3128", "aggiornamenti"},
         Command::aggiornamenti,
         {},
         false,
         "10.0.0.1:3128"},
        {"proxy with equals sign", {"aggiornamenti", "--proxy=p:8080"}, Command::aggiornamenti, {}, false, "p:8080"},
        {"values after -- are never options",
         {"indirizzo", "--", "--json", "-3", "Roma"},
         Command::indirizzo,
         {"--json", "-3", "Roma"},
         false,
         std::nullopt},
        {"UTF-8 becomes Windows-1252",
         {"indirizzo", "Via dell'Orto", "007", "San Donà di Piave"},
         Command::indirizzo,
         {"Via dell'Orto", "007", "San Don\xE0 di Piave"},
         false,
         std::nullopt},
        {"euro sign is byte 128",
         {"nome", "Bar €uro", "", "Roma"},
         Command::nome,
         {"Bar \x80uro", "", "Roma"},
         false,
         std::nullopt},
        {"help wins over anything else", {"nome", "--help", "x"}, Command::help, {}, false, std::nullopt},
        {"short help", {"-h"}, Command::help, {}, false, std::nullopt},
        {"help beside an unknown option", {"--verbose", "-h"}, Command::help, {}, false, std::nullopt},
        {"numero with a whole number",
         {"numero", "+39 06 1234 5678"},
         Command::numero,
         {"+39 06 1234 5678"},
         false,
         std::nullopt},
        {"numeri", {"--json", "numeri"}, Command::numeri, {}, true, std::nullopt},
        {"agi", {"agi"}, Command::agi, {}, false, std::nullopt},
        {"ascolta", {"ascolta", "192.168.178.1"}, Command::ascolta, {"192.168.178.1"}, false, std::nullopt},
        {"a repeated option counts the last time",
         {"--proxy=a:1", "aggiornamenti", "--proxy", "b:2"},
         Command::aggiornamenti,
         {},
         false,
         "b:2"},
        {"a negative number is a value",
         {"indirizzo", "Via Po", "-3", "Roma"},
         Command::indirizzo,
         {"Via Po", "-3", "Roma"},
         false,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LookupRequest request = ParseCommandLine(c.arguments);
        EXPECT_EQ(request.command, c.command);
        // For the help cases this also checks that the values are dropped: "x" after --help is
        // neither kept nor counted against the three values that nome requires.
        EXPECT_EQ(request.values, c.values);
        EXPECT_EQ(request.json, c.json);
        EXPECT_EQ(request.proxy, c.proxy);
    }
}

TEST(ParseCommandLine, RefusesWrongCommandLinesInItalian)
{
    // Shared by two cases, because a line holding only options lacks a command just as an empty
    // one does.
    const std::string kNoCommand =
        "Manca il comando: numero, numeri, nome, indirizzo, aggiornamenti, agi o ascolta (vedere --help)";
    const std::string kWrongLimit = "L'opzione --limite vuole un numero di secondi maggiore di zero";
    struct Case {
        const char* name;
        Arguments arguments;
        std::string message;
    };
    // The hint depends on what stands in the command's place: a near miss names the command,
    // digits suggest numero, and another word is taken for a surname. Length matters to the near
    // miss: "nuemro" is two single-letter edits from numero and "ab" is two from agi, yet only the
    // first is called a misspelling. Pieces of a number are joined in the suggestion only when
    // they look like one, so "06 1234 cinque" gets the plain count message. "0039 0248067070" is
    // refused although two values are allowed, since 0039 is no area code.
    const Case cases[] = {
        {"nothing", {}, kNoCommand},
        {"only options", {"--json"}, kNoCommand},
        {"unknown command",
         {"cerca", "x"},
         "Comando sconosciuto: cerca (per un cognome: rubricon-lookup nome \"cerca\" \"\" LOCALITA; vedere --help)"},
        {"a surname where the command goes",
         {"rossi"},
         "Comando sconosciuto: rossi (per un cognome: rubricon-lookup nome \"rossi\" \"\" LOCALITA; vedere --help)"},
        {"a misspelt command", {"nuemro", "0612345678"}, "Comando sconosciuto: nuemro (forse numero?)"},
        {"a letter missing", {"ascola", "fritz.box"}, "Comando sconosciuto: ascola (forse ascolta?)"},
        {"a short word is no misspelling",
         {"ab"},
         "Comando sconosciuto: ab (per un cognome: rubricon-lookup nome \"ab\" \"\" LOCALITA; vedere --help)"},
        {"a number where the command goes",
         {"+39 02 48067070"},
         "Comando sconosciuto: +39 02 48067070 (per un numero: rubricon-lookup numero \"+39 02 48067070\")"},
        {"a number in words where the command goes: the whole number is suggested",
         {"06", "56945634"},
         "Comando sconosciuto: 06 (per un numero: rubricon-lookup numero \"06 56945634\")"},
        {"a number in pieces",
         {"numero", "+39", "02", "48067070"},
         "Un numero con spazi va tra virgolette: rubricon-lookup numero \"+39 02 48067070\""},
        {"a country code apart",
         {"numero", "0039", "0248067070"},
         "Un numero con spazi va tra virgolette: rubricon-lookup numero \"0039 0248067070\""},
        {"three pieces without a country code",
         {"numero", "02", "4806", "7070"},
         "Un numero con spazi va tra virgolette: rubricon-lookup numero \"02 4806 7070\""},
        {"numero without a number",
         {"numero"},
         "Il comando numero vuole 1 o 2 argomenti: NUMERO oppure PREFISSO NUMERO"},
        {"numero with three, not all digits",
         {"numero", "06", "1234", "cinque"},
         "Il comando numero vuole 1 o 2 argomenti: NUMERO oppure PREFISSO NUMERO"},
        {"too few values", {"nome", "Rossi", "Roma"}, "Il comando nome vuole 3 argomenti: COGNOME NOME DOVE"},
        {"ascolta without a host", {"ascolta"}, "Il comando ascolta vuole 1 argomento: HOST[:PORTA]"},
        {"numeri takes its numbers from standard input",
         {"numeri", "0612345678"},
         "Il comando numeri non vuole argomenti"},
        {"notifica without ascolta", {"--notifica", "numeri"}, "L'opzione --notifica vale solo con il comando ascolta"},
        {"sostituisci without agi",
         {"--sostituisci", "numeri"},
         "L'opzione --sostituisci vale solo con il comando agi"},
        {"limite without value", {"agi", "--limite"}, kWrongLimit},
        {"limite not a number", {"--limite=tre", "agi"}, kWrongLimit},
        {"limite with trailing text", {"--limite", "3s", "agi"}, kWrongLimit},
        {"limite zero", {"--limite", "0", "agi"}, kWrongLimit},
        {"limite negative", {"--limite=-1", "agi"}, kWrongLimit},
        {"limite not finite", {"--limite=inf", "agi"}, kWrongLimit},
        {"single-dash unknown option", {"-x", "aggiornamenti"}, "Opzione sconosciuta: -x (vedere --help)"},
        {"too many values", {"nome", "a", "b", "c", "d"}, "Il comando nome vuole 3 argomenti: COGNOME NOME DOVE"},
        {"values for aggiornamenti", {"aggiornamenti", "subito"}, "Il comando aggiornamenti non vuole argomenti"},
        {"unknown option", {"--verbose", "aggiornamenti"}, "Opzione sconosciuta: --verbose (vedere --help)"},
        {"a misspelt option", {"--jsn", "aggiornamenti"}, "Opzione sconosciuta: --jsn (forse --json?)"},
        {"a misspelt option with its value", {"--limte=3", "agi"}, "Opzione sconosciuta: --limte=3 (forse --limite?)"},
        {"proxy without value", {"aggiornamenti", "--proxy"}, "L'opzione --proxy vuole un valore HOST:PORTA"},
        {"character Windows-1252 lacks",
         {"nome", "\xCE\xA9mega", "", "Roma"},
         "Il valore di COGNOME contiene un carattere che Windows-1252 non rappresenta"},
        {"not UTF-8",
         {"indirizzo", "Via Po", "1", "Forl\xEC"},
         "Il valore di LOCALITA contiene un carattere che Windows-1252 non rappresenta"},
        {"proxy Windows-1252 lacks",
         {"--proxy=\xE2\x88\x9E:80", "aggiornamenti"},
         "Il valore di --proxy contiene un carattere che Windows-1252 non rappresenta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only UsageError is caught. An exception of another type leaves the loop and fails the
        // test, so the type is checked as well as the text.
        try {
            ParseCommandLine(c.arguments);
            // Reached only if the call returned. ADD_FAILURE does not end the test, so the
            // remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            // what() returns a C string; wrapping it in std::string makes the comparison one of
            // content and not of pointers.
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(ParseCommandLine, LimitInSecondsAndNotification)
{
    // No limit is std::nullopt, never zero: the table of refusals above shows that a zero on the
    // command line is an error.
    struct Case {
        Arguments arguments;
        std::optional<std::chrono::milliseconds> limit;
        bool notify;
    };
    // Seconds with a fraction become whole milliseconds: 0.25 gives 250 and 1.5 gives 1500. 0.0001
    // seconds is a tenth of a millisecond and must give 1, because cutting it to 0 would turn an
    // accepted limit above zero into none at all.
    const Case cases[] = {
        {{"numero", "0612345678"}, std::nullopt, false},
        {{"--limite", "3", "numero", "0612345678"}, std::chrono::milliseconds(3000), false},
        {{"agi", "--limite=0.25"}, std::chrono::milliseconds(250), false},
        {{"numeri", "--limite", "1.5"}, std::chrono::milliseconds(1500), false},
        {{"numeri", "--limite", "0.0001"}, std::chrono::milliseconds(1), false},
        {{"--notifica", "ascolta", "router.lan:1012", "--limite=3"}, std::chrono::milliseconds(3000), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front());
        const LookupRequest request = ParseCommandLine(c.arguments);
        EXPECT_EQ(request.limit, c.limit);
        EXPECT_EQ(request.notify, c.notify);
    }
}

TEST(WantsJson, OnlyBeforeTheEndOfOptions)
{
    // ParseCommandLine refuses "cerca" as unknown, yet the answer is true: the wish for JSON can
    // be read from a line that does not parse.
    EXPECT_TRUE(WantsJson({"cerca", "--json"}));
    // After "--" the same text is a value, here the surname, as in the parser's own case with
    // indirizzo.
    EXPECT_FALSE(WantsJson({"nome", "--", "--json", "", "Roma"}));
    EXPECT_FALSE(WantsJson({"numero", "02", "1"}));
}

TEST(SplitProxy, AtTheLastColon)
{
    struct Case {
        std::string value, host, port;
    };
    // The last colon counts because an IPv6 address has its own: "[::1]:8080" cut at the first
    // would give the host "[". Without a colon the whole text is the host, and a colon at the end
    // gives the same empty port. Spaces are kept on both sides, so trimming is left to whoever
    // uses the fields.
    const Case cases[] = {
        {"proxy.lan:3128", "proxy.lan", "3128"}, {"proxy.lan", "proxy.lan", ""}, {"proxy.lan:", "proxy.lan", ""},
        {"[::1]:8080", "[::1]", "8080"},         {" p : 80 ", " p ", " 80 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const ProxyFields fields = SplitProxy(c.value);
        EXPECT_EQ(fields.host, c.host);
        EXPECT_EQ(fields.port, c.port);
    }
}

} // namespace
} // namespace rubricon::lookup
