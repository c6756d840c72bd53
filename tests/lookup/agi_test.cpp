#include "engine/build_config.h"
#include "engine/text/text_rules.h"
#include "lookup/caller_id/agi_session.h"
#include "piped_program.h"
#include "scoped_temp_folder.h"
#include "scripted_http_server.h"

#include <gtest/gtest.h>

#include <sstream>

namespace rubricon::lookup {
namespace {

using test::PipedProgram;
using test::ReadWholeFile;
using test::Reply;
using test::ScopedTempFolder;
using test::ScriptedHttpServer;
using test::ScriptedReply;

TEST(AgiQuotedName, QuotedAsAsteriskReadsOneArgument)
{
    struct Case {
        const char* name;
        std::string cp1252, quoted;
    };
    const Case cases[] = {
        {"plain", "Mario Rossi", "\"Mario Rossi\""},
        {"empty", "", "\"\""},
        {"quotes and backslashes escaped", "Bar \"Il \\Capo\"", "\"Bar \\\"Il \\\\Capo\\\"\""},
        {"line ends and other controls dropped", "Rossi\r\nHANGUP\x07\x1B\x7F\x81", "\"RossiHANGUP\""},
        {"tabs dropped", "a\tb", "\"ab\""},
        {"Windows-1252 letters in UTF-8", "Caff\xE8 Forl\xEC \x80", "\"Caffè Forlì €\""},
        {"cut to 50 characters", std::string(60, 'x'), "\"" + std::string(50, 'x') + "\""},
        {"50 characters counted as characters, not bytes", std::string(60, '\xE8'),
         "\"" + ReplaceAll(std::string(50, '\xE8'), "\xE8", "\xC3\xA8") + "\""},
        {"cut before escaping, so no escape is split", std::string(49, 'a') + "\"\"",
         "\"" + std::string(49, 'a') + "\\\"\""},
        {"controls do not count", std::string(10, '\x01') + std::string(50, 'y') + "z",
         "\"" + std::string(50, 'y') + "\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AgiQuotedName(c.cp1252), c.quoted);
    }
}

const std::string kWorkedExample =
    ReadWholeFile(std::string(RUBRICON_FIXTURES_DIR) + "/reverse_lookup_worked_example.html");

std::string PageNaming(const std::string& name)
{
    return ReplaceAll(kWorkedExample, "Pasticceria Aurora", name);
}

// What Asterisk sends before anything else, ending in the blank line.
std::string Variables(const std::string& callerId, const std::string& callerName = "unknown")
{
    return "agi_request: rubricon-lookup\n"
           "agi_channel: SIP/100-00000001\n"
           "agi_language: it\n"
           "agi_type: SIP\n"
           "agi_callerid: " +
           callerId +
           "\n"
           "agi_calleridname: " +
           callerName +
           "\n"
           "agi_context: default\n"
           "agi_extension: 100\n"
           "agi_priority: 1\n"
           "\n";
}

// Each case is a scripted Asterisk on the program's pipes and a scripted service on 127.0.0.1.
TEST(Agi, SpeaksToAScriptedAsterisk)
{
    ScriptedReply hang;
    hang.hang = true;
    struct Case {
        const char* name;
        std::string callerId;
        std::vector<ScriptedReply> replies;
        // The one command expected, or empty for none.
        std::string command;
        // Asterisk's answer to it.
        std::string answer = "200 result=1\n";
        std::vector<std::string> arguments = {"agi"};
        std::size_t requests = 1;
    };
    // The limits leave room for loading the phone-number tables, which count against them.
    const std::vector<Case> cases {
        {"a holder found",
         "051 1234567",
         {Reply(200, kWorkedExample)},
         "SET VARIABLE CALLERID(name) \"Pasticceria Aurora\""},
        {"a whole number with the country code",
         "+390511234567",
         {Reply(200, kWorkedExample)},
         "SET VARIABLE CALLERID(name) \"Pasticceria Aurora\""},
        {"Asterisk refuses the command: still a quiet end",
         "0511234567",
         {Reply(200, kWorkedExample)},
         "SET VARIABLE CALLERID(name) \"Pasticceria Aurora\"",
         "510 Invalid or unknown command\n"},
        {"no holder", "0511234567", {Reply(200, "<html>nessun risultato</html>")}, ""},
        {"the service fails", "0511234567", {Reply(500)}, ""},
        {"a foreign caller is never looked up", "+33142685300", {}, "", "", {"agi"}, 0},
        {"a slow service: the lookup gives up within its limit",
         "0511234567",
         {hang},
         "",
         "",
         {"agi", "--limite", "2"}},
        {"a slow service without --limite: the default limit ends it", "0511234567", {hang}, ""},
        {"--limite before the command bounds the lookup too", "0511234567", {hang}, "", "", {"--limite=2", "agi"}},
        {"a hostile name",
         "0511234567",
         {Reply(200, PageNaming("Bar \"Il \\Capo\"\r\nHANGUP\x07 e figli"))},
         "SET VARIABLE CALLERID(name) \"Bar \\\"Il \\\\Capo\\\"HANGUP e figli\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedTempFolder temp;
        ScriptedHttpServer server;
        for (const auto& reply : c.replies) {
            server.Add(reply);
        }
        PipedProgram asterisk(RUBRICON_LOOKUP_EXECUTABLE, c.arguments,
                              {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + server.HostPort(),
                               "RUBRICON_DIRECTORY_HOST=" + server.HostPort()},
                              temp.Path());
        asterisk.Write(Variables(c.callerId));
        if (!c.command.empty()) {
            EXPECT_EQ(asterisk.ReadLine(), c.command);
            asterisk.Write(c.answer);
        }
        // Nothing else that Asterisk would read as a command.
        EXPECT_EQ(asterisk.ReadToEnd(), "");
        EXPECT_EQ(asterisk.Wait(), 0);
        EXPECT_EQ(server.Requests().size(), c.requests);
        // Asterisk logs the program's standard error: a quiet end after a lookup says why.
        if (c.command.empty() || c.answer != "200 result=1\n") {
            EXPECT_NE(asterisk.Errors(), "");
        } else {
            EXPECT_EQ(asterisk.Errors(), "");
        }
    }
}

// A withheld caller, or one whose name came with the call, is no failure:
// nothing is looked up and nothing is said, unless --sostituisci asks for
// the name to be replaced. A name that is only the number is no name.
TEST(Agi, LeavesWithheldCallersAndGivenNamesAlone)
{
    struct Case {
        const char* name;
        std::string callerId, callerName;
        std::vector<std::string> arguments;
        bool looked;
    };
    const Case cases[] = {
        {"no number at all", "", "unknown", {"agi"}, false},
        {"unknown", "unknown", "unknown", {"agi"}, false},
        {"anonymous in any case", "Anonymous", "Anonymous", {"agi"}, false},
        {"private", "PRIVATE", "", {"agi"}, false},
        {"restricted", "restricted", "restricted", {"agi"}, false},
        {"blanks around", "  anonymous ", "", {"agi"}, false},
        {"a name from the network is kept", "0511234567", "Mario Rossi", {"agi"}, false},
        {"unless it is to be replaced", "0511234567", "Mario Rossi", {"--sostituisci", "agi"}, true},
        {"a name that is the number", "0511234567", "0511234567", {"agi"}, true},
        {"a name that is a number written out", "+390511234567", "+39 051 123-4567", {"agi"}, true},
        {"no name", "0511234567", "", {"agi"}, true},
        {"a withheld name", "0511234567", "Anonymous", {"agi"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedTempFolder temp;
        ScriptedHttpServer server;
        server.Add(Reply(200, kWorkedExample));
        PipedProgram asterisk(RUBRICON_LOOKUP_EXECUTABLE, c.arguments,
                              {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + server.HostPort(),
                               "RUBRICON_DIRECTORY_HOST=" + server.HostPort()},
                              temp.Path());
        asterisk.Write(Variables(c.callerId, c.callerName));
        if (c.looked) {
            EXPECT_EQ(asterisk.ReadLine(), "SET VARIABLE CALLERID(name) \"Pasticceria Aurora\"");
            asterisk.Write("200 result=1\n");
        }
        EXPECT_EQ(asterisk.ReadToEnd(), "");
        EXPECT_EQ(asterisk.Wait(), 0);
        EXPECT_EQ(server.Requests().size(), c.looked ? 1u : 0u);
        EXPECT_EQ(asterisk.Errors(), "");
    }
}

// Asterisk's log gets the failure and its cause, as the other commands print them.
TEST(Agi, AFailureAndItsCauseGoToTheLog)
{
    const ScopedTempFolder temp;
    ScriptedHttpServer server;
    server.Add(Reply(500));
    PipedProgram asterisk(RUBRICON_LOOKUP_EXECUTABLE, {"agi"},
                          {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + server.HostPort(),
                           "RUBRICON_DIRECTORY_HOST=" + server.HostPort()},
                          temp.Path());
    asterisk.Write(Variables("0511234567"));
    EXPECT_EQ(asterisk.ReadToEnd(), "");
    EXPECT_EQ(asterisk.Wait(), 0);
    EXPECT_EQ(asterisk.Errors(),
              "rubricon-lookup agi: I/O error 103.\nrubricon-lookup agi: il server ha risposto 500\n");
}

// A caller field of a megabyte once held the call for minutes: it is refused
// before parsing, within the limit, and the call goes on untouched.
TEST(Agi, AMegabyteCallerIsRefusedWithinTheLimit)
{
    const ScopedTempFolder temp;
    ScriptedHttpServer server;
    PipedProgram asterisk(RUBRICON_LOOKUP_EXECUTABLE, {"--limite", "3", "agi"},
                          {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + server.HostPort(),
                           "RUBRICON_DIRECTORY_HOST=" + server.HostPort()},
                          temp.Path());
    asterisk.Write(Variables(std::string(1 << 20, '0')));
    EXPECT_EQ(asterisk.ReadToEnd(), "");
    EXPECT_EQ(asterisk.Wait(), 0);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(asterisk.Errors(),
              "rubricon-lookup agi: Numero di telefono troppo lungo: " + std::string(24, '0') + "….\n");
}

// Asterisk may close the pipe without waiting for the command's answer.
TEST(RunAgi, AnEndedInputLeavesQuietly)
{
    std::istringstream in(Variables("0511234567"));
    std::ostringstream out, err;
    CallerAnswer found;
    found.outcome = LookupOutcome::found;
    found.contact.name = "Rossi";
    std::vector<std::string> looked;
    RunAgi(
        [&](const std::string& prefix, const std::string& number, LookupClock::time_point) {
            looked.push_back(prefix + "|" + number);
            return found;
        },
        false, in, out, err);
    EXPECT_EQ(looked, (std::vector<std::string> {"051|1234567"}));
    EXPECT_EQ(out.str(), "SET VARIABLE CALLERID(name) \"Rossi\"\n");
    EXPECT_NE(err.str(), "");
}

} // namespace
} // namespace rubricon::lookup
