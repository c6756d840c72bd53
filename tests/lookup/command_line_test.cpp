#include "engine/errors.h"
#include "lookup/command_line.h"

#include <gtest/gtest.h>

namespace rubricon::lookup {
namespace {

using Arguments = std::vector<std::string>;

TEST(ParseCommandLine, CommandsValuesAndOptions)
{
    struct Case {
        const char* name;
        Arguments arguments;
        Command command;
        Arguments values;
        bool json;
        std::optional<std::string> proxy;
    };
    const Case cases[] = {
        {"numero", {"numero", "02", "1234567"}, Command::numero, {"02", "1234567"}, false, std::nullopt},
        {"options between values, empty value kept", {"nome", "De Luca", "--json", "", "Reggio Emilia"}, Command::nome,
         {"De Luca", "", "Reggio Emilia"}, true, std::nullopt},
        {"proxy as two arguments", {"--proxy", "10.0.0.1:3128", "aggiornamenti"}, Command::aggiornamenti, {}, false,
         "10.0.0.1:3128"},
        {"proxy with equals sign", {"aggiornamenti", "--proxy=p:8080"}, Command::aggiornamenti, {}, false, "p:8080"},
        {"values after -- are never options", {"indirizzo", "--", "--json", "-3", "Roma"}, Command::indirizzo,
         {"--json", "-3", "Roma"}, false, std::nullopt},
        {"UTF-8 becomes Windows-1252", {"indirizzo", "Via dell'Orto", "007", "San Donà di Piave"}, Command::indirizzo,
         {"Via dell'Orto", "007", "San Don\xE0 di Piave"}, false, std::nullopt},
        {"euro sign is byte 128", {"nome", "Bar €uro", "", "Roma"}, Command::nome, {"Bar \x80uro", "", "Roma"}, false,
         std::nullopt},
        {"help wins over anything else", {"nome", "--help", "x"}, Command::help, {}, false, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const LookupRequest request = ParseCommandLine(c.arguments);
        EXPECT_EQ(request.command, c.command);
        EXPECT_EQ(request.values, c.values);
        EXPECT_EQ(request.json, c.json);
        EXPECT_EQ(request.proxy, c.proxy);
    }
}

TEST(ParseCommandLine, RefusesWrongCommandLinesInItalian)
{
    struct Case {
        const char* name;
        Arguments arguments;
        std::string message;
    };
    const Case cases[] = {
        {"nothing", {}, "Manca il comando: numero, nome, indirizzo o aggiornamenti (vedere --help)"},
        {"only options", {"--json"}, "Manca il comando: numero, nome, indirizzo o aggiornamenti (vedere --help)"},
        {"unknown command", {"cerca", "x"}, "Comando sconosciuto: cerca (vedere --help)"},
        {"too few values", {"numero", "02"}, "Il comando numero vuole 2 argomenti: PREFISSO NUMERO"},
        {"too many values", {"nome", "a", "b", "c", "d"}, "Il comando nome vuole 3 argomenti: COGNOME NOME DOVE"},
        {"values for aggiornamenti", {"aggiornamenti", "subito"}, "Il comando aggiornamenti non vuole argomenti"},
        {"unknown option", {"--verbose", "aggiornamenti"}, "Opzione sconosciuta: --verbose (vedere --help)"},
        {"proxy without value", {"aggiornamenti", "--proxy"}, "L'opzione --proxy vuole un valore HOST:PORTA"},
        {"character Windows-1252 lacks", {"nome", "\xCE\xA9mega", "", "Roma"},
         "Il valore di COGNOME contiene un carattere che Windows-1252 non rappresenta"},
        {"not UTF-8", {"indirizzo", "Via Po", "1", "Forl\xEC"},
         "Il valore di LOCALITA contiene un carattere che Windows-1252 non rappresenta"},
        {"proxy Windows-1252 lacks", {"--proxy=\xE2\x88\x9E:80", "aggiornamenti"},
         "Il valore di --proxy contiene un carattere che Windows-1252 non rappresenta"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            ParseCommandLine(c.arguments);
            ADD_FAILURE() << "accepted";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(WantsJson, OnlyBeforeTheEndOfOptions)
{
    EXPECT_TRUE(WantsJson({"cerca", "--json"}));
    EXPECT_FALSE(WantsJson({"nome", "--", "--json", "", "Roma"}));
    EXPECT_FALSE(WantsJson({"numero", "02", "1"}));
}

TEST(SplitProxy, AtTheLastColon)
{
    struct Case {
        std::string value, host, port;
    };
    const Case cases[] = {
        {"proxy.lan:3128", "proxy.lan", "3128"},
        {"proxy.lan", "proxy.lan", ""},
        {"proxy.lan:", "proxy.lan", ""},
        {"[::1]:8080", "[::1]", "8080"},
        {" p : 80 ", " p ", " 80 "},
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
