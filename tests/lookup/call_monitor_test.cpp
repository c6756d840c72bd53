#include "engine/build_config.h"
#include "engine/calls/monitor_follower.h"
#include "engine/text/text_rules.h"
#include "lookup/caller_id/call_listener.h"
#include "lookup/caller_id/call_monitor.h"
#include "lookup/command_line.h"
#include "loopback.h"
#include "piped_program.h"
#include "scoped_temp_folder.h"
#include "scripted_call_monitor.h"
#include "scripted_http_server.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace rubricon::lookup {
namespace {

using namespace std::chrono_literals;
using test::PipedProgram;
using test::ReadWholeFile;
using test::Reply;
using test::ScopedTempFolder;
using test::ScriptedCallMonitor;
using test::ScriptedHttpServer;
using test::ScriptedReply;

TEST(ParseMonitorAddress, HostAndPort)
{
    struct Case {
        std::string text;
        std::optional<std::string> host, port;
    };
    const Case cases[] = {
        {"192.168.178.1", "192.168.178.1", "1012"},   {"fritz.box:1012", "fritz.box", "1012"},
        {"127.0.0.1:4000", "127.0.0.1", "4000"},      {"[::1]", "::1", "1012"},
        {"[fe80::1]:1013", "fe80::1", "1013"},        {"", std::nullopt, std::nullopt},
        {":1012", std::nullopt, std::nullopt},        {"router:", std::nullopt, std::nullopt},
        {"router:porta", std::nullopt, std::nullopt}, {"router:0", std::nullopt, std::nullopt},
        {"router:65536", std::nullopt, std::nullopt}, {"::1", std::nullopt, std::nullopt},
        {"[::1", std::nullopt, std::nullopt},         {"[::1]x", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        if (!c.host) {
            EXPECT_THROW(ParseMonitorAddress(c.text), UsageError);
            continue;
        }
        const MonitorAddress address = ParseMonitorAddress(c.text);
        EXPECT_EQ(address.host, c.host);
        EXPECT_EQ(address.port, c.port);
    }
}

TEST(NextBackOff, DoublesUpToAMinute)
{
    std::vector<long> waits;
    std::chrono::seconds wait {0};
    for (int i = 0; i < 9; ++i) {
        wait = NextBackOff(wait);
        waits.push_back(wait.count());
    }
    EXPECT_EQ(waits, (std::vector<long> {1, 2, 4, 8, 16, 32, 60, 60, 60}));
}

// Runs each lookup at once, so that the lines come in a known order.
void RightAway(std::function<void()> lookup)
{
    lookup();
}

TEST(HandleMonitorLine, PrintsNotifiesAndIgnores)
{
    CallerAnswer found;
    found.outcome = LookupOutcome::found;
    found.contact.name = "Caff\xE8 \"Roma\"";
    found.contact.town = "Forl\xEC (FC)";
    std::vector<std::string> looked, notified;
    const LookFunction look = [&](const std::string& prefix, const std::string& number, LookupClock::time_point) {
        looked.push_back(prefix + "|" + number);
        if (number == "1234567") {
            return found;
        }
        return CallerAnswer {LookupOutcome::noHolder, {}, kNoRecognisableResult, std::nullopt};
    };
    const NotifyFunction notify = [&](const std::string& title, const std::string& body) -> std::optional<std::string> {
        notified.push_back(title + "|" + body);
        return std::nullopt;
    };
    std::ostringstream out, err, json, jsonErr;
    ListenerOutput text {false, out, err};
    ListenerOutput jsonText {true, json, jsonErr};
    for (const char* line :
         {"16.12.26 14:03:11;RING;0;0511234567;5551234;SIP0;", "16.12.26 14:03:12;CALL;0;0;0511234567;5551234;SIP0;",
          "16.12.26 14:04:00;RING;1;0519999999;5551234;SIP0;", "16.12.26 14:05:00;RING;2;+33142685300;5551234;SIP0;"}) {
        HandleMonitorLine(line, look, notify, text, RightAway);
        HandleMonitorLine(line, look, nullptr, jsonText, RightAway);
    }
    EXPECT_EQ(out.str(),
              "16.12.26 14:03:11\t0511234567\tsquilla\tBologna\n"
              "16.12.26 14:03:11\t0511234567\tCaffè \"Roma\"\n"
              "16.12.26 14:04:00\t0519999999\tsquilla\tBologna\n"
              "16.12.26 14:04:00\t0519999999\tsconosciuto\n"
              "16.12.26 14:05:00\t+33142685300\tsquilla\t\n"
              "16.12.26 14:05:00\t+33142685300\tsconosciuto\n");
    EXPECT_EQ(json.str(),
              "{\"ora\": \"16.12.26 14:03:11\", \"chiamante\": \"0511234567\", \"squillo\": true, \"tipo\": \"fisso\", "
              "\"distretto\": \"Bologna\"}\n"
              "{\"ora\": \"16.12.26 14:03:11\", \"chiamante\": \"0511234567\", \"nominativo\": \"Caffè \\\"Roma\\\"\", "
              "\"numero\": \"\", \"comune\": \"Forlì (FC)\", \"cap\": \"\", \"indirizzo\": \"\", \"mappa\": \"\", "
              "\"tipo\": \"fisso\", \"distretto\": \"Bologna\"}\n"
              "{\"ora\": \"16.12.26 14:04:00\", \"chiamante\": \"0519999999\", \"squillo\": true, \"tipo\": \"fisso\", "
              "\"distretto\": \"Bologna\"}\n"
              "{\"ora\": \"16.12.26 14:04:00\", \"chiamante\": \"0519999999\", "
              "\"errore\": \"La pagina ricevuta non contiene un risultato riconoscibile\", \"tipo\": \"fisso\", "
              "\"distretto\": \"Bologna\"}\n"
              "{\"ora\": \"16.12.26 14:05:00\", \"chiamante\": \"+33142685300\", \"squillo\": true}\n"
              "{\"ora\": \"16.12.26 14:05:00\", \"chiamante\": \"+33142685300\", "
              "\"errore\": \"Il numero +33142685300 non è un numero italiano.\"}\n");
    EXPECT_EQ(jsonErr.str(), "");
    // The foreign number is never looked up.
    EXPECT_EQ(looked, (std::vector<std::string> {"051|1234567", "051|1234567", "051|9999999", "051|9999999"}));
    EXPECT_EQ(notified, (std::vector<std::string> {"Caffè \"Roma\"|0511234567\nForlì (FC)", "sconosciuto|0519999999",
                                                   "sconosciuto|+33142685300"}));
}

// A call is told whatever its caller field holds; only an Italian number is looked up.
TEST(HandleMonitorLine, EveryCallIsToldEvenWithoutAUsableNumber)
{
    std::vector<std::string> looked, notified;
    const LookFunction look = [&](const std::string& prefix, const std::string& number, LookupClock::time_point) {
        looked.push_back(prefix + "|" + number);
        return CallerAnswer {LookupOutcome::noHolder, {}, kNoRecognisableResult, std::nullopt};
    };
    const NotifyFunction notify = [&](const std::string& title, const std::string& body) -> std::optional<std::string> {
        notified.push_back(title + "|" + body);
        return std::nullopt;
    };
    std::ostringstream out, err, json, jsonErr;
    ListenerOutput text {false, out, err};
    ListenerOutput jsonText {true, json, jsonErr};
    for (const std::string& caller :
         std::vector<std::string> {"+44 20 7946 0958", "", "06\x1B[2J", std::string(5000, '1'), "Caff\xE8"}) {
        const std::string line = "16.12.26 14:03:11;RING;0;" + caller + ";5551234;SIP0;";
        HandleMonitorLine(line, look, notify, text, RightAway);
        HandleMonitorLine(line, look, nullptr, jsonText, RightAway);
    }
    EXPECT_EQ(looked, std::vector<std::string> {});
    EXPECT_EQ(out.str(),
              "16.12.26 14:03:11\t+44 20 7946 0958\tsquilla\t\n"
              "16.12.26 14:03:11\t+44 20 7946 0958\tsconosciuto\n"
              "16.12.26 14:03:11\t\tsquilla\tNumero nascosto\n"
              "16.12.26 14:03:11\t\tsconosciuto\n"
              "16.12.26 14:03:11\t06?[2J\tsquilla\t\n"
              "16.12.26 14:03:11\t06?[2J\tsconosciuto\n"
              "16.12.26 14:03:11\t" +
                  std::string(5000, '1') + "\tsquilla\t\n16.12.26 14:03:11\t" + std::string(5000, '1') +
                  "\tsconosciuto\n"
                  "16.12.26 14:03:11\tCaffè\tsquilla\t\n"
                  "16.12.26 14:03:11\tCaffè\tsconosciuto\n");
    // The withheld caller is no error.
    EXPECT_EQ(err.str(),
              "+44 20 7946 0958: Il numero +44 20 7946 0958 non è un numero italiano.\n"
              "06?[2J: Numero di telefono non valido: 06?[2J.\n" +
                  std::string(5000, '1') + ": Numero di telefono troppo lungo: " + std::string(24, '1') +
                  "….\n"
                  "Caffè: Numero di telefono non valido: Caffè.\n");
    EXPECT_EQ(json.str(),
              "{\"ora\": \"16.12.26 14:03:11\", \"chiamante\": \"+44 20 7946 0958\", \"squillo\": true}\n"
              "{\"ora\": \"16.12.26 14:03:11\", \"chiamante\": \"+44 20 7946 0958\", "
              "\"errore\": \"Il numero +44 20 7946 0958 non è un numero italiano.\"}\n"
              "{\"ora\": \"16.12.26 14:03:11\", \"chiamante\": \"\", \"squillo\": true}\n"
              "{\"ora\": \"16.12.26 14:03:11\", \"chiamante\": \"\", \"errore\": \"Numero nascosto\"}\n"
              "{\"ora\": \"16.12.26 14:03:11\", \"chiamante\": \"06\\u001b[2J\", \"squillo\": true}\n"
              "{\"ora\": \"16.12.26 14:03:11\", \"chiamante\": \"06\\u001b[2J\", "
              "\"errore\": \"Numero di telefono non valido: 06\\u001b[2J.\"}\n"
              "{\"ora\": \"16.12.26 14:03:11\", \"chiamante\": \"" +
                  std::string(5000, '1') +
                  "\", \"squillo\": true}\n{\"ora\": \"16.12.26 14:03:11\", \"chiamante\": \"" +
                  std::string(5000, '1') +
                  "\", "
                  "\"errore\": \"Numero di telefono troppo lungo: " +
                  std::string(24, '1') +
                  "….\"}\n"
                  "{\"ora\": \"16.12.26 14:03:11\", \"chiamante\": \"Caffè\", \"squillo\": true}\n"
                  "{\"ora\": \"16.12.26 14:03:11\", \"chiamante\": \"Caffè\", "
                  "\"errore\": \"Numero di telefono non valido: Caffè.\"}\n");
    EXPECT_EQ(notified, (std::vector<std::string> {"sconosciuto|+44 20 7946 0958", "sconosciuto|numero nascosto",
                                                   "sconosciuto|06?[2J", "sconosciuto|" + std::string(5000, '1'),
                                                   "sconosciuto|Caffè"}));
}

// Past the most lookups at once, a call is still told, with why it was not looked up.
TEST(HandleMonitorLine, WithoutALookupTheCallIsStillTold)
{
    std::ostringstream out, err;
    ListenerOutput text {false, out, err};
    HandleMonitorLine("16.12.26 14:03:11;RING;0;0511234567;5551234;SIP0;", nullptr, nullptr, text, RightAway);
    EXPECT_EQ(out.str(),
              "16.12.26 14:03:11\t0511234567\tsquilla\tBologna\n"
              "16.12.26 14:03:11\t0511234567\tsconosciuto\n");
    EXPECT_EQ(err.str(), "0511234567: Troppe chiamate insieme: numero non cercato\n");
}

TEST(ToldOnce, AFailureIsToldAgainOnlyAfterASuccess)
{
    std::vector<bool> works {false, false, false, true, false, false};
    std::size_t call = 0;
    const NotifyFunction once = ToldOnce([&](const std::string&, const std::string&) -> std::optional<std::string> {
        return works[call++] ? std::nullopt : std::optional<std::string>("nessun servizio");
    });
    std::vector<std::optional<std::string>> told;
    for (std::size_t i = 0; i < works.size(); ++i) {
        told.push_back(once("t", "b"));
    }
    EXPECT_EQ(told, (std::vector<std::optional<std::string>> {"nessun servizio", std::nullopt, std::nullopt,
                                                              std::nullopt, "nessun servizio", std::nullopt}));
}

const std::string kWorkedExample =
    ReadWholeFile(std::string(RUBRICON_FIXTURES_DIR) + "/reverse_lookup_worked_example.html");

// A holder named after each number, except 051 9999999, which has none.
ScriptedReply Directory(const std::string& request)
{
    const std::string line = request.substr(0, request.find("\r\n"));
    const std::string prefix = "GET /it/italy/Inverse.aspx?qPhone=";
    if (!line.starts_with(prefix)) {
        return Reply(404);
    }
    const std::string asked = line.substr(prefix.size(), line.find(' ', 4) - prefix.size());
    if (asked == "051+9999999") {
        return Reply(200, "<html>nessun risultato</html>");
    }
    return Reply(200, ReplaceAll(kWorkedExample, "Pasticceria Aurora", "Titolare " + asked));
}

// The next count lines of a listener, sorted: calls looked up at once are printed as their lookups end.
std::vector<std::string> SortedLines(PipedProgram& listener, std::size_t count)
{
    std::vector<std::string> lines;
    while (lines.size() < count) {
        const auto line = listener.ReadLine();
        if (!line) {
            ADD_FAILURE() << "after " << lines.size() << " lines; standard error: " << listener.Errors();
            break;
        }
        lines.push_back(*line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(Ascolta, FollowsTheMonitorAcrossADroppedConnection)
{
    const ScopedTempFolder temp;
    ScriptedHttpServer services;
    services.AnswerWith(Directory);
    const ScriptedCallMonitor monitor({
        "16.12.26 09:00:00;CALL;0;0;0511234567;5551234;SIP0;\n"
        "16.12.26 09:00:01;RING;1;0511234567;5551234;SIP0;\n"
        "\x1B]0;titolo\x07;RING;;;;\n"
        "16.12.26 09:00:02;RING;2;;5551234;SIP0;\n"
        "16.12.26 09:00:03;CONNECT;1;0;0511234567;\n"
        "16.12.26 09:00:04;RING;3;0519999999;5551234;SIP0;\n"
        "16.12.26 09:00:05;DISCONNECT;1;4;\n"
        "16.12.26 09:00:06;RING;4;3471234567;5551234;SIP0;",
        "16.12.26 09:01:00;RING;0;+390612345678;5551234;SIP0;\n",
    });
    PipedProgram listener(RUBRICON_LOOKUP_EXECUTABLE, {"ascolta", "127.0.0.1:" + std::to_string(monitor.Port())},
                          {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + services.HostPort(),
                           "RUBRICON_DIRECTORY_HOST=" + services.HostPort()},
                          temp.Path());
    std::vector<std::string> expected {
        "16.12.26 09:00:01\t0511234567\tsquilla\tBologna",   "16.12.26 09:00:01\t0511234567\tTitolare 051+1234567",
        "16.12.26 09:00:02\t\tsquilla\tNumero nascosto",     "16.12.26 09:00:02\t\tsconosciuto",
        "16.12.26 09:00:04\t0519999999\tsquilla\tBologna",   "16.12.26 09:00:04\t0519999999\tsconosciuto",
        "16.12.26 09:00:06\t3471234567\tsquilla\tcellulare", "16.12.26 09:00:06\t3471234567\tTitolare 347+1234567",
        "16.12.26 09:01:00\t+390612345678\tsquilla\tRoma",   "16.12.26 09:01:00\t+390612345678\tTitolare 06+12345678"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(SortedLines(listener, expected.size()), expected);
    EXPECT_EQ(monitor.Accepted(), 2);
    // It never ends on its own.
    EXPECT_EQ(listener.ReadLine(200ms), std::nullopt);
    listener.Kill();
    std::vector<std::string> requests;
    for (const auto& request : services.Requests()) {
        requests.push_back(request.substr(0, request.find(" HTTP/1.1")));
    }
    std::sort(requests.begin(), requests.end());
    EXPECT_EQ(requests, (std::vector<std::string> {"GET /it/italy/Inverse.aspx?qPhone=051+1234567",
                                                   "GET /it/italy/Inverse.aspx?qPhone=051+9999999",
                                                   "GET /it/italy/Inverse.aspx?qPhone=06+12345678",
                                                   "GET /it/italy/Inverse.aspx?qPhone=347+1234567"}));
}

std::size_t Occurrences(const std::string& text, const std::string& word)
{
    std::size_t count = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++count;
    }
    return count;
}

// A reverse host that never answers one number holds back only that
// call's line, and only for the default bound, as the packaged unit runs it.
TEST(Ascolta, NoCallWaitsForAnotherCallsLookup)
{
    const ScopedTempFolder temp;
    ScriptedHttpServer services;
    services.AnswerWith([](const std::string& request) {
        if (request.find("qPhone=051+9999999") != std::string::npos) {
            ScriptedReply silent;
            silent.hang = true;
            return silent;
        }
        return Directory(request);
    });
    const ScriptedCallMonitor monitor(
        {"16.12.26 09:00:01;RING;1;0519999999;5551234;SIP0;\n"
         "16.12.26 09:00:02;RING;2;0511234567;5551234;SIP0;\n"
         "16.12.26 09:00:03;RING;3;3471234567;5551234;SIP0;\n"});
    PipedProgram listener(RUBRICON_LOOKUP_EXECUTABLE, {"ascolta", "127.0.0.1:" + std::to_string(monitor.Port())},
                          {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + services.HostPort(),
                           "RUBRICON_DIRECTORY_HOST=" + services.HostPort(), "LC_MESSAGES=it_IT.UTF-8"},
                          temp.Path());
    // The silent number's ring is told before the next line of the monitor is even read.
    EXPECT_EQ(listener.ReadLine(), "16.12.26 09:00:01\t0519999999\tsquilla\tBologna");
    EXPECT_EQ(SortedLines(listener, 4),
              (std::vector<std::string> {"16.12.26 09:00:02\t0511234567\tTitolare 051+1234567",
                                         "16.12.26 09:00:02\t0511234567\tsquilla\tBologna",
                                         "16.12.26 09:00:03\t3471234567\tTitolare 347+1234567",
                                         "16.12.26 09:00:03\t3471234567\tsquilla\tcellulare"}));
    EXPECT_EQ(listener.ReadLine(), "16.12.26 09:00:01\t0519999999\tsconosciuto");
    const std::string late = "0519999999: La ricerca non si è conclusa entro il tempo limite";
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until && Occurrences(listener.Errors(), late) < 1) {
        std::this_thread::sleep_for(20ms);
    }
    listener.Kill();
    EXPECT_EQ(Occurrences(listener.Errors(), late), 1u) << listener.Errors();
}

// With every lookup held far longer than the reads below wait, each ring
// is still told at once, in the order the router sent them.
TEST(Ascolta, EveryRingIsToldBeforeAnyLookupAnswers)
{
    const ScopedTempFolder temp;
    ScriptedHttpServer services;
    services.AnswerWith([](const std::string&) {
        ScriptedReply silent;
        silent.hang = true;
        return silent;
    });
    const ScriptedCallMonitor monitor(
        {"16.12.26 09:00:01;RING;1;0519999999;5551234;SIP0;\n"
         "16.12.26 09:00:02;RING;2;3471234567;5551234;SIP0;\n"
         "16.12.26 09:00:03;RING;3;0612345678;5551234;SIP0;\n"});
    PipedProgram listener(RUBRICON_LOOKUP_EXECUTABLE,
                          {"--json", "--limite", "600", "ascolta", "127.0.0.1:" + std::to_string(monitor.Port())},
                          {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + services.HostPort(),
                           "RUBRICON_DIRECTORY_HOST=" + services.HostPort()},
                          temp.Path());
    for (const char* ring :
         {"{\"ora\": \"16.12.26 09:00:01\", \"chiamante\": \"0519999999\", \"squillo\": true, \"tipo\": \"fisso\", "
          "\"distretto\": \"Bologna\"}",
          "{\"ora\": \"16.12.26 09:00:02\", \"chiamante\": \"3471234567\", \"squillo\": true, \"tipo\": \"mobile\"}",
          "{\"ora\": \"16.12.26 09:00:03\", \"chiamante\": \"0612345678\", \"squillo\": true, \"tipo\": \"fisso\", "
          "\"distretto\": \"Roma\"}"}) {
        EXPECT_EQ(listener.ReadLine(), ring) << listener.Errors();
    }
    listener.Kill();
}

TEST(Ascolta, KeepsTryingARouterThatIsDown)
{
    const ScopedTempFolder temp;
    const int port = test::FreeLoopbackPort();
    PipedProgram listener(RUBRICON_LOOKUP_EXECUTABLE, {"ascolta", "127.0.0.1:" + std::to_string(port)},
                          {"TEMP=" + temp.Path(), "LC_MESSAGES=it_IT.UTF-8"}, temp.Path());
    // Refused at once, it waits and tries again instead of ending.
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until && Occurrences(listener.Errors(), "non risponde") < 2) {
        std::this_thread::sleep_for(50ms);
    }
    EXPECT_GE(Occurrences(listener.Errors(), "non risponde"), 2u) << listener.Errors();
    // The system's words in the user's language.
    EXPECT_GE(Occurrences(listener.Errors(), "non risponde (Connessione rifiutata)\n"), 2u) << listener.Errors();
}

// ascolta runs until it is stopped: a stop removes its folder; a killed
// run's folder, which nothing could remove, goes when the next run starts.
TEST(Ascolta, LeavesNoFolderBehind)
{
    // Made before TEMP names the other, so that it lies outside.
    const ScopedTempFolder outputs(false);
    const ScopedTempFolder temp;
    const int port = test::FreeLoopbackPort();
    const auto startListener = [&] {
        auto listener = std::make_unique<PipedProgram>(
            RUBRICON_LOOKUP_EXECUTABLE, std::vector<std::string> {"ascolta", "127.0.0.1:" + std::to_string(port)},
            std::vector<std::string> {"TEMP=" + temp.Path()}, outputs.Path());
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until && Occurrences(listener->Errors(), "non risponde") < 1) {
            std::this_thread::sleep_for(20ms);
        }
        return listener;
    };
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        const auto listener = startListener();
        ASSERT_EQ(test::FolderEntries(temp.Path()).size(), 1u) << listener->Errors();
        EXPECT_EQ(listener->Stop(signal), signal);
        EXPECT_EQ(test::FolderEntries(temp.Path()), std::vector<std::string> {});
    }

    const auto killed = startListener();
    ASSERT_EQ(killed->Stop(SIGKILL), SIGKILL);
    const auto left = test::FolderEntries(temp.Path());
    ASSERT_EQ(left.size(), 1u);
    const auto next = startListener();
    const auto now = test::FolderEntries(temp.Path());
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now, left);
    EXPECT_EQ(next->Stop(SIGTERM), SIGTERM);
}

// A line longer than any the router writes ends that connection with a
// message in Italian; the next connection is read as usual.
TEST(Ascolta, AnOverLongLineEndsTheConnectionClearly)
{
    const ScopedTempFolder temp;
    ScriptedHttpServer services;
    services.AnswerWith(Directory);
    const ScriptedCallMonitor monitor({std::string(70000, 'x'), "16.12.26 09:01:00;RING;0;0511234567;5551234;SIP0;\n"});
    PipedProgram listener(RUBRICON_LOOKUP_EXECUTABLE, {"ascolta", "127.0.0.1:" + std::to_string(monitor.Port())},
                          {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + services.HostPort(),
                           "RUBRICON_DIRECTORY_HOST=" + services.HostPort()},
                          temp.Path());
    EXPECT_EQ(listener.ReadLine(), "16.12.26 09:01:00\t0511234567\tsquilla\tBologna") << listener.Errors();
    EXPECT_EQ(listener.ReadLine(), "16.12.26 09:01:00\t0511234567\tTitolare 051+1234567") << listener.Errors();
    listener.Kill();
    const std::string errors = listener.Errors();
    EXPECT_EQ(Occurrences(errors,
                          "rubricon-lookup ascolta: il monitor delle chiamate ha mandato una riga di oltre 64 KB: "
                          "connessione chiusa\n"),
              1u)
        << errors;
    EXPECT_EQ(Occurrences(errors, "Element not found"), 0u) << errors;
}

// The waits that ascolta announces, in order.
std::vector<std::string> AnnouncedWaits(const std::string& errors)
{
    std::vector<std::string> waits;
    const std::string mark = "nuovo tentativo tra ";
    for (auto at = errors.find(mark); at != std::string::npos; at = errors.find(mark, at + 1)) {
        waits.push_back(errors.substr(at + mark.size(), errors.find('\n', at) - at - mark.size()));
    }
    return waits;
}

// A router that accepts and closes at once, saying nothing, is waited for
// longer each time, like one that refuses; one that spoke starts the waits over.
TEST(Ascolta, ARouterThatClosesAtOnceIsWaitedForLongerEachTime)
{
    const ScopedTempFolder temp;
    ScriptedHttpServer services;
    services.AnswerWith(Directory);
    const ScriptedCallMonitor monitor({"", "", "", "16.12.26 09:01:00;RING;0;0511234567;5551234;SIP0;\n", "", ""});
    PipedProgram listener(RUBRICON_LOOKUP_EXECUTABLE, {"ascolta", "127.0.0.1:" + std::to_string(monitor.Port())},
                          {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + services.HostPort(),
                           "RUBRICON_DIRECTORY_HOST=" + services.HostPort()},
                          temp.Path());
    EXPECT_EQ(listener.ReadLine(), "16.12.26 09:01:00\t0511234567\tsquilla\tBologna") << listener.Errors();
    EXPECT_EQ(listener.ReadLine(), "16.12.26 09:01:00\t0511234567\tTitolare 051+1234567") << listener.Errors();
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < until && AnnouncedWaits(listener.Errors()).size() < 5) {
        std::this_thread::sleep_for(50ms);
    }
    listener.Kill();
    EXPECT_EQ(AnnouncedWaits(listener.Errors()), (std::vector<std::string> {"1 s", "2 s", "4 s", "1 s", "2 s"}));
}

// The desktop's notification service, played by the test on a bus of its own: records each Notify.
class RecordingNotifications {
public:
    RecordingNotifications(const std::string& address, std::vector<std::string> capabilities)
        : m_capabilities(std::move(capabilities))
    {
        if (sd_bus_new(&m_bus) < 0 || sd_bus_set_address(m_bus, address.c_str()) < 0 ||
            sd_bus_set_bus_client(m_bus, 1) < 0 || sd_bus_start(m_bus) < 0 ||
            sd_bus_add_object_vtable(m_bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                                     kVtable, this) < 0 ||
            sd_bus_request_name(m_bus, "org.freedesktop.Notifications", 0) < 0) {
            throw std::runtime_error("cannot serve notifications on " + address);
        }
        m_thread = std::thread([this] {
            while (!m_stopping) {
                if (sd_bus_process(m_bus, nullptr) > 0) {
                    continue;
                }
                sd_bus_wait(m_bus, 100000);
            }
        });
    }
    ~RecordingNotifications()
    {
        m_stopping = true;
        m_thread.join();
        sd_bus_flush_close_unref(m_bus);
    }

    std::vector<std::string> Calls() const
    {
        const std::lock_guard lock(m_mutex);
        return m_calls;
    }

    // The calls once there are count of them, or what came within a minute.
    std::vector<std::string> CallsOnceThereAre(std::size_t count) const
    {
        const auto until = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < until && Calls().size() < count) {
            std::this_thread::sleep_for(20ms);
        }
        return Calls();
    }

private:
    static int Notify(sd_bus_message* message, void* self, sd_bus_error*)
    {
        const char *application = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
        std::uint32_t replaces = 0;
        const int read = sd_bus_message_read(message, "susss", &application, &replaces, &icon, &summary, &body);
        if (read < 0) {
            return read;
        }
        auto* recorder = static_cast<RecordingNotifications*>(self);
        const std::lock_guard lock(recorder->m_mutex);
        recorder->m_calls.push_back(std::string(application) + "|" + summary + "|" + body);
        return sd_bus_reply_method_return(message, "u", static_cast<std::uint32_t>(recorder->m_calls.size()));
    }

    static int GetCapabilities(sd_bus_message* message, void* self, sd_bus_error*)
    {
        sd_bus_message* reply = nullptr;
        int result = sd_bus_message_new_method_return(message, &reply);
        if (result < 0) {
            return result;
        }
        std::vector<char*> capabilities;
        for (const auto& capability : static_cast<RecordingNotifications*>(self)->m_capabilities) {
            capabilities.push_back(const_cast<char*>(capability.c_str()));
        }
        capabilities.push_back(nullptr);
        result = sd_bus_message_append_strv(reply, capabilities.data());
        if (result >= 0) {
            result = sd_bus_send(nullptr, reply, nullptr);
        }
        sd_bus_message_unref(reply);
        return result;
    }

    static constexpr sd_bus_vtable kVtable[] = {
        SD_BUS_VTABLE_START(0),
        SD_BUS_METHOD("GetCapabilities", "", "as", GetCapabilities, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", Notify, SD_BUS_VTABLE_UNPRIVILEGED),
        SD_BUS_VTABLE_END,
    };

    const std::vector<std::string> m_capabilities;
    sd_bus* m_bus = nullptr;
    std::atomic<bool> m_stopping {false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_calls;
    std::thread m_thread;
};

// A session bus of the test's own, on a socket in a temporary folder, where
// the test plays the desktop's notification service.
class PrivateSessionBus {
public:
    explicit PrivateSessionBus(std::vector<std::string> capabilities)
        : m_daemon(
              "/usr/bin/dbus-daemon",
              {"--session", "--nofork", "--nopidfile", "--address=unix:dir=" + m_folder.Path(), "--print-address=1"},
              {"PATH=/usr/bin:/bin"}, m_folder.Path()),
          m_address(ReadAddress(m_daemon)), m_notifications(m_address, std::move(capabilities))
    {
    }

    const std::string& Folder() const { return m_folder.Path(); }
    const std::string& Address() const { return m_address; }
    const RecordingNotifications& Notifications() const { return m_notifications; }

private:
    static std::string ReadAddress(PipedProgram& daemon)
    {
        const auto address = daemon.ReadLine();
        if (!address) {
            throw std::runtime_error("dbus-daemon gave no address: " + daemon.Errors());
        }
        return *address;
    }

    const ScopedTempFolder m_folder;
    PipedProgram m_daemon;
    const std::string m_address;
    const RecordingNotifications m_notifications;
};

// rubricon-lookup --notifica ascolta, following monitor and looking callers up on services.
std::unique_ptr<PipedProgram> NotifyingListener(const ScriptedCallMonitor& monitor, const ScriptedHttpServer& services,
                                                const PrivateSessionBus& bus)
{
    return std::make_unique<PipedProgram>(
        RUBRICON_LOOKUP_EXECUTABLE,
        std::vector<std::string> {"--notifica", "ascolta", "127.0.0.1:" + std::to_string(monitor.Port())},
        std::vector<std::string> {"TEMP=" + bus.Folder(), "RUBRICON_REVERSE_HOST=" + services.HostPort(),
                                  "RUBRICON_DIRECTORY_HOST=" + services.HostPort(),
                                  "DBUS_SESSION_BUS_ADDRESS=" + bus.Address()},
        bus.Folder());
}

// A session bus of the test's own that nobody serves notifications on and
// that starts no service for a name asked for.
class BareSessionBus {
public:
    BareSessionBus()
        : m_config(WriteConfig(m_folder)),
          m_daemon("/usr/bin/dbus-daemon",
                   {"--config-file=" + m_config, "--nofork", "--nopidfile", "--print-address=1"},
                   {"PATH=/usr/bin:/bin"}, m_folder.Path()),
          m_address(m_daemon.ReadLine().value_or(""))
    {
    }
    const std::string& Folder() const { return m_folder.Path(); }
    const std::string& Address() const { return m_address; }

private:
    static std::string WriteConfig(const ScopedTempFolder& folder)
    {
        const std::string path = folder.File("bus.conf");
        test::WriteWholeFile(path, "<busconfig><type>session</type><listen>unix:dir=" + folder.Path() +
                                       "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                                       "<allow own=\"*\"/></policy></busconfig>\n");
        return path;
    }

    const ScopedTempFolder m_folder;
    const std::string m_config;
    PipedProgram m_daemon;
    const std::string m_address;
};

// Without a session bus, or without a notification service on it, the
// calls are still printed and the reason is told once, in the user's language.
TEST(Ascolta, NotificationsThatCannotBeShownAreToldOnce)
{
    const BareSessionBus bare;
    ASSERT_FALSE(bare.Address().empty());
    const struct {
        const char* name;
        std::string busAddress, language, told;
    } cases[] = {
        {"no bus named, none where the user's would be, in Italian", "", "it_IT.UTF-8",
         "rubricon-lookup ascolta: bus di sessione non raggiungibile: Nessun supporto trovato\n"},
        {"the same in English", "", "C",
         "rubricon-lookup ascolta: bus di sessione non raggiungibile: No medium found\n"},
        {"the bus named is not there", "unix:path=" + bare.Folder() + "/missing", "it_IT.UTF-8",
         "rubricon-lookup ascolta: bus di sessione non raggiungibile: File o directory non esistente\n"},
        {"no notification service", bare.Address(), "it_IT.UTF-8",
         "rubricon-lookup ascolta: nessun servizio di notifiche sul bus di sessione\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedHttpServer services;
        services.AnswerWith(Directory);
        const ScriptedCallMonitor monitor(
            {"16.12.26 09:00:01;RING;1;0511234567;5551234;SIP0;\n"
             "16.12.26 09:00:02;RING;2;0519999999;5551234;SIP0;\n"
             "16.12.26 09:00:03;RING;3;3471234567;5551234;SIP0;\n"});
        std::vector<std::string> environment {"TEMP=" + bare.Folder(), "RUBRICON_REVERSE_HOST=" + services.HostPort(),
                                              "RUBRICON_DIRECTORY_HOST=" + services.HostPort(),
                                              "LC_MESSAGES=" + c.language};
        if (!c.busAddress.empty()) {
            environment.push_back("DBUS_SESSION_BUS_ADDRESS=" + c.busAddress);
        }
        PipedProgram listener(RUBRICON_LOOKUP_EXECUTABLE,
                              {"--notifica", "ascolta", "127.0.0.1:" + std::to_string(monitor.Port())}, environment,
                              bare.Folder());
        // Each call's notification is tried before its line is printed.
        EXPECT_EQ(SortedLines(listener, 6),
                  (std::vector<std::string> {"16.12.26 09:00:01\t0511234567\tTitolare 051+1234567",
                                             "16.12.26 09:00:01\t0511234567\tsquilla\tBologna",
                                             "16.12.26 09:00:02\t0519999999\tsconosciuto",
                                             "16.12.26 09:00:02\t0519999999\tsquilla\tBologna",
                                             "16.12.26 09:00:03\t3471234567\tTitolare 347+1234567",
                                             "16.12.26 09:00:03\t3471234567\tsquilla\tcellulare"}));
        listener.Kill();
        const std::string errors = listener.Errors();
        EXPECT_EQ(Occurrences(errors, c.told), 1u) << errors;
        EXPECT_EQ(Occurrences(errors, "rubricon-lookup ascolta: "), 2u) << "only the start and the reason: " << errors;
    }
}

TEST(Ascolta, NotifiesOnTheSessionBus)
{
    const PrivateSessionBus bus({"body"});
    ScriptedHttpServer services;
    services.AnswerWith(Directory);
    const ScriptedCallMonitor monitor(
        {"16.12.26 09:00:01;RING;1;0511234567;5551234;SIP0;\n"
         "16.12.26 09:00:02;RING;2;0519999999;5551234;SIP0;\n"});
    const auto listener = NotifyingListener(monitor, services, bus);
    EXPECT_EQ(SortedLines(*listener, 4),
              (std::vector<std::string> {"16.12.26 09:00:01\t0511234567\tTitolare 051+1234567",
                                         "16.12.26 09:00:01\t0511234567\tsquilla\tBologna",
                                         "16.12.26 09:00:02\t0519999999\tsconosciuto",
                                         "16.12.26 09:00:02\t0519999999\tsquilla\tBologna"}));
    auto notifications = bus.Notifications().CallsOnceThereAre(2);
    std::sort(notifications.begin(), notifications.end());
    EXPECT_EQ(notifications, (std::vector<std::string> {"rubricon-lookup|Titolare 051+1234567|0511234567\nBologna (BO)",
                                                        "rubricon-lookup|sconosciuto|0519999999"}));
    listener->Kill();
    EXPECT_EQ(Occurrences(listener->Errors(), "notifica"), 0u) << listener->Errors();
}

// A town is the directory's text, so a service that reads the body as markup
// gets "<" and "&" escaped, and one that shows plain text gets them as they are.
TEST(Ascolta, NotificationBodyIsNeverReadAsMarkup)
{
    const struct {
        std::vector<std::string> capabilities;
        std::string body;
    } cases[] = {
        {{"body"}, "0511234567\nBologna <a href=\"x\">B&B</a> (BO)"},
        {{"body", "body-markup"}, "0511234567\nBologna &lt;a href=\"x\"&gt;B&amp;B&lt;/a&gt; (BO)"},
    };
    for (const auto& entry : cases) {
        const PrivateSessionBus bus(entry.capabilities);
        ScriptedHttpServer services;
        services.AnswerWith([](const std::string&) {
            return Reply(200, ReplaceAll(kWorkedExample, "Bologna", "Bologna <a href=\"x\">B&amp;B</a>"));
        });
        const ScriptedCallMonitor monitor({"16.12.26 09:00:01;RING;1;0511234567;5551234;SIP0;\n"});
        const auto listener = NotifyingListener(monitor, services, bus);
        // The ring, then the name that its notification also shows.
        ASSERT_TRUE(listener->ReadLine()) << listener->Errors();
        ASSERT_TRUE(listener->ReadLine()) << listener->Errors();
        EXPECT_EQ(bus.Notifications().CallsOnceThereAre(1),
                  std::vector<std::string> {"rubricon-lookup|Pasticceria Aurora|" + entry.body});
        listener->Kill();
    }
}

} // namespace
} // namespace rubricon::lookup
