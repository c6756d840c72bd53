/*
 * Tests the directory service from the outside: most tests start it on a loopback port over a
 * fresh fixture database, send HTTP requests and compare status, content type and body. The search
 * replies and the pages about the program are Windows-1252 while the home page is UTF-8, so
 * expected texts carry the bytes of their own page. A test that needs a changed directory opens
 * the same SQLite file through a second connection. Two tests build the router themselves, one to
 * call it without a socket and one to run the server's event loop by hand.
 */
#include "directory/service/directory_server.h"
#include "directory/service/query_string.h"
#include "directory/store/sqlite_store.h"

#include "directory_fixture.h"
#include "engine/build_config.h"
#include "engine/text/text_rules.h"
#include "loopback.h"

#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <thread>

#include <string>
#include <vector>

namespace rubricon::directory::test {
namespace {

constexpr const char* kPlainText = "text/plain; charset=windows-1252";

// The fixture directory served on 127.0.0.1.
class DirectoryServerTest : public ::testing::Test {
protected:
    // Must stay declared before service: it is then created first and destroyed last, so the file
    // exists as long as the service reads it.
    FixtureDatabase database;
    RunningService service {database.Path()};

    RawReply Fetch(const std::string& target) { return Get(service.Port(), target); }
};

TEST_F(DirectoryServerTest, QueryFormsAnswerRecordsInWindows1252)
{
    struct Case {
        const char* name;
        std::string target;
        std::string body;
    };
    // Targets go out byte for byte, so \xE0 is a raw Windows-1252 letter and + stands for a blank.
    // Several records are joined by ~~~~, and Anna Maria comes before Mario although the fixture
    // stores him first. Her refusal of reverse search does not hide her from a search by name. A
    // search that finds nothing still answers 200, with NORES as its body.
    const Case cases[] = {
        {"by name", "/api/api.php?s=1&cognome=Rossi&nome=Mario&dove=Roma",
         "Rossi Mario - Via Roma 12 - 00184 Roma (RM) - 06 1234567"},
        {"blanks around the place, several records", "/api/api.php?s=1&cognome=Rossi&nome=&dove=+Roma+",
         "Rossi Anna Maria - Via Roma 14 - 00184 Roma (RM) - 06 7654321~~~~"
         "Rossi Mario - Via Roma 12 - 00184 Roma (RM) - 06 1234567"},
        {"apostrophe removed, raw Windows-1252 byte", "/api/api.php?s=1&cognome=DAmico&nome=&dove=San+Don\xE0+di+Piave",
         "D'Amico Niccol\xF2 - Via dell'Orto 7 - 30027 San Don\xE0 di Piave (VE) - 0421 555123"},
        {"accent percent-encoded", "/api/api.php?s=1&cognome=D%27Amico&nome=Niccol%F2&dove=VE",
         "D'Amico Niccol\xF2 - Via dell'Orto 7 - 30027 San Don\xE0 di Piave (VE) - 0421 555123"},
        {"business with an ampersand", "/api/api.php?s=1&cognome=Caff\xE8&nome=&dove=Bozen",
         "Caff\xE8 Nero & C. - Piazza Walther 2 - 39100 Bolzano/Bozen (BZ) - 0471 112233"},
        {"by address", "/api/api.php?s=2&dove=Roma&indirizzo=Via+Roma&nc=12",
         "Rossi Mario - Via Roma 12 - 00184 Roma (RM) - 06 1234567"},
        {"by address with an apostrophe removed",
         "/api/api.php?s=2&dove=San+Don\xE0+di+Piave&indirizzo=Via+dellOrto&nc=7",
         "D'Amico Niccol\xF2 - Via dell'Orto 7 - 30027 San Don\xE0 di Piave (VE) - 0421 555123"},
        {"no such name", "/api/api.php?s=1&cognome=Nessuno&nome=&dove=Roma", "NORES"},
        {"no such house number", "/api/api.php?s=2&dove=Roma&indirizzo=Via+Roma&nc=-3", "NORES"},
        {"empty surname", "/api/api.php?s=1&cognome=&nome=&dove=Roma", "NORES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawReply reply = Fetch(c.target);
        EXPECT_EQ(reply.status, 200u);
        EXPECT_EQ(reply.contentType, kPlainText);
        EXPECT_EQ(reply.body, c.body);
    }
}

TEST_F(DirectoryServerTest, HostileRequestsGetAClearReplyAndChangeNothing)
{
    // Taken before the first request and compared after the last, so a change made by one of the
    // cases shows even if its own reply looked right.
    const std::vector<std::string> before = EntryRows(database.Path());
    struct Case {
        const char* name;
        std::string request;
        unsigned status;
        std::string body;
    };
    // Two groups are told apart. SQL or search syntax inside a value is just text that matches no
    // entry, so it gets 200 and NORES; a request that is malformed, too large or for something the
    // service does not offer gets a 4xx status and a sentence in Italian. The fillers are as long
    // as the limit itself, so with the text around them the target and the header are over it
    // whatever its value.
    const Case cases[] = {
        {"SQL in the surname", GetRequest("/api/api.php?s=1&cognome=Rossi'%3B+DROP+TABLE+entries%3B--&nome=&dove=Roma"),
         200, "NORES"},
        {"SQL in the place", GetRequest("/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma'+OR+'1'%3D'1"), 200, "NORES"},
        {"search syntax in the surname", GetRequest("/api/api.php?s=1&cognome=Rossi%22+OR+%22a*&nome=&dove=Roma"), 200,
         "NORES"},
        {"only a star", GetRequest("/api/api.php?s=1&cognome=*&nome=&dove=Roma"), 200, "NORES"},
        {"search syntax in the place", GetRequest("/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma%22)+OR+(%22"), 200,
         "NORES"},
        {"broken escape", GetRequest("/api/api.php?s=1&cognome=%ZZ&nome=&dove=Roma"), 400,
         "Richiesta non valida: codifica %XX errata"},
        {"overlong target", GetRequest("/it/italy/map.aspx?ind=" + std::string(kMaxTargetBytes, 'a')), 414,
         "Richiesta non valida: indirizzo troppo lungo"},
        {"no search kind", GetRequest("/api/api.php?cognome=Rossi&dove=Roma"), 400,
         "Richiesta non valida: tipo di ricerca sconosciuto"},
        {"house number not a number", GetRequest("/api/api.php?s=2&dove=Roma&indirizzo=Via+Roma&nc=12a"), 400,
         "Richiesta non valida: il numero civico deve essere un numero intero"},
        {"house number too long", GetRequest("/api/api.php?s=2&dove=Roma&indirizzo=Via+Roma&nc=99999999999"), 400,
         "Richiesta non valida: il numero civico deve essere un numero intero"},
        {"overlong header",
         "GET /lastver.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Filler: " + std::string(kMaxHeaderBytes, 'x') + "\r\n\r\n",
         431, "Richiesta non valida: intestazioni troppo lunghe"},
        {"request with a body", "GET /lastver.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 5\r\n\r\nhello", 413,
         "Richiesta non valida: corpo non ammesso"},
        {"other method", "POST /api/api.php?s=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", 405,
         "Metodo non ammesso"},
        {"not HTTP", "HELLO\r\n\r\n", 400, "Richiesta non valida"},
        {"raw blank inside the target", GetRequest("/it/italy/Inverse.aspx?qPhone=0 6+1234567"), 400,
         "Richiesta non valida"},
        {"unknown page", GetRequest("/admin.php"), 404, "Pagina non trovata"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a connection of its own, so what one bad request does to its connection
        // cannot affect the next case.
        const RawReply reply = Exchange(service.Port(), {c.request}).front();
        EXPECT_EQ(reply.status, c.status);
        EXPECT_EQ(reply.body, c.body);
    }
    EXPECT_EQ(EntryRows(database.Path()), before);
    // An ordinary search must still work after all the cases, through the same running service.
    EXPECT_EQ(Fetch("/api/api.php?s=1&cognome=Rossi&nome=Mario&dove=Roma").body,
              "Rossi Mario - Via Roma 12 - 00184 Roma (RM) - 06 1234567");
}

// What the program itself may send, typed by a user, is answered as a
// directory reply of one record that says what is wrong and the limit.
TEST_F(DirectoryServerTest, RefusalsOfTypedValuesComeAsOneRecordInItalian)
{
    // One byte over the limit; the cases at the end of the table send exactly kMaxValueBytes, so
    // both sides of the border are covered.
    const std::string overLimit(kMaxValueBytes + 1, 'a');
    struct Case {
        const char* name;
        std::string target;
        std::string body;
    };
    // The length is taken after decoding and before any trimming: 201 plus signs are 201 blanks
    // and are refused. The same parameter dove is named differently in the two kinds of search, as
    // the expected texts show. Nine words are refused and eight pass. The two house numbers are
    // the ends of the signed 32-bit range and must reach the search, so they give NORES and not an
    // error.
    const Case cases[] = {
        {"5000-character surname", "/api/api.php?s=1&cognome=" + std::string(5000, 'x') + "&nome=&dove=Roma",
         "Il campo Cognome \xE8 troppo lungo: sono ammessi al massimo 200 caratteri."},
        {"given name one over the limit", "/api/api.php?s=1&cognome=Rossi&nome=" + overLimit + "&dove=Roma",
         "Il campo Nome \xE8 troppo lungo: sono ammessi al massimo 200 caratteri."},
        {"escapes count after decoding", "/api/api.php?s=1&cognome=Rossi&nome=&dove=" + std::string(201, '+'),
         "Il campo Citt\xE0, regione o sigla provincia \xE8 troppo lungo: sono ammessi al massimo 200 caratteri."},
        {"too many words in the surname", "/api/api.php?s=1&cognome=a+b+c+d+e+f+g+h+i&nome=&dove=Roma",
         "Il campo Cognome contiene troppe parole: ne sono ammesse al massimo 8."},
        {"too many words in the street", "/api/api.php?s=2&dove=Roma&indirizzo=a+b+c+d+e+f+g+h+i&nc=0",
         "Il campo Indirizzo contiene troppe parole: ne sono ammesse al massimo 8."},
        {"overlong place of an address search", "/api/api.php?s=2&dove=" + overLimit + "&indirizzo=Via+Roma&nc=0",
         "Il campo Localit\xE0 \xE8 troppo lungo: sono ammessi al massimo 200 caratteri."},
        {"largest house number the program sends", "/api/api.php?s=2&dove=Roma&indirizzo=Via+Roma&nc=2147483647",
         "NORES"},
        {"smallest house number the program sends", "/api/api.php?s=2&dove=Roma&indirizzo=Via+Roma&nc=-2147483648",
         "NORES"},
        {"eight words are allowed", "/api/api.php?s=1&cognome=a+b+c+d+e+f+g+h&nome=&dove=Roma", "NORES"},
        {"200 characters are allowed",
         "/api/api.php?s=1&cognome=" + std::string(kMaxValueBytes, 'a') + "&nome=&dove=Roma", "NORES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawReply reply = Fetch(c.target);
        // A refusal has the status and content type of an ordinary search reply, and the check for
        // ~~~~ below makes sure it reads as a single record.
        EXPECT_EQ(reply.status, 200u);
        EXPECT_EQ(reply.contentType, kPlainText);
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.body.find("~~~~"), std::string::npos);
    }
}

TEST_F(DirectoryServerTest, HomePageSaysWhatTheServiceIsAndLinksItsPages)
{
    std::int64_t entries = 0;
    {
        // The store lives only in this block, so the test's own connection is closed before the
        // service is asked for the page.
        SqliteStore store(database.Path(), SqliteDb::Mode::existing);
        entries = store.Count();
    }
    // The sentence expected below uses the plural "voci", which needs more than one entry.
    ASSERT_GT(entries, 1);
    const RawReply home = Fetch("/");
    EXPECT_EQ(home.status, 200u);
    EXPECT_EQ(home.contentType, "text/html; charset=utf-8");
    EXPECT_TRUE(home.body.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(home.body.find("<html lang=\"it\">"), std::string::npos);
    EXPECT_NE(home.body.find("servizio elenchi di Rubricon"), std::string::npos);
    EXPECT_NE(home.body.find("L'elenco contiene " + std::to_string(entries) + " voci."), std::string::npos);
    EXPECT_NE(home.body.find("<a href=\"/downloads.php\">"), std::string::npos);
    EXPECT_NE(home.body.find("<a href=\"/donazioni.php\">"), std::string::npos);
    EXPECT_EQ(home.body.find("<script"), std::string::npos);
    // Searches for a blank followed by "on", which catches attributes such as onclick but also an
    // ordinary word starting with those letters. Text added to the home page must avoid such words
    // or this check has to change.
    EXPECT_EQ(home.body.find(" on"), std::string::npos) << "no event handler attributes";
    // Both links lead to pages the service has.
    EXPECT_EQ(Fetch("/downloads.php").status, 200u);
    EXPECT_EQ(Fetch("/donazioni.php").status, 200u);
}

TEST(DirectoryServerHomeTest, CountsTheEntriesAsItaliansWriteThem)
{
    FixtureDatabase database;
    std::int64_t entries = 0;
    {
        SqliteStore store(database.Path(), SqliteDb::Mode::existing);
        const std::unique_ptr<WriteBatch> batch = store.BeginWrites();
        for (int i = 0; i < 1500; ++i) {
            // Each entry gets a number of its own, from 6000000 to 6001499.
            store.Put({"Verdi", "Ada", "Via Po", "1", "00198", "Roma", "RM", "Lazio", "06", std::to_string(6000000 + i),
                       true});
        }
        batch->Commit();
        entries = store.Count();
    }
    // The format below writes a single dot, so it is right only for counts of four digits.
    ASSERT_GT(entries, 1000);
    ASSERT_LT(entries, 10000);
    char expected[64];
    // With the eight fixture entries the count is 1508, written as 1.508. The remainder is padded
    // to three digits because 1008 must read 1.008 and not 1.8.
    std::snprintf(expected, sizeof expected, "L'elenco contiene %d.%03d voci.", static_cast<int>(entries / 1000),
                  static_cast<int>(entries % 1000));
    RunningService service(database.Path());
    const std::string body = Get(service.Port(), "/").body;
    EXPECT_NE(body.find(expected), std::string::npos) << body;
}

// Whatever a search may run into, the connection the service answers through
// cannot write: a write on it fails and the directory stays as it was.
TEST(DirectoryServerReadOnlyTest, TheServiceConnectionRefusesWrites)
{
    FixtureDatabase database;
    SqliteStore store(database.Path(), SqliteDb::Mode::existing);
    const std::vector<std::string> before = EntryRows(database.Path());
    ServiceMetrics metrics;
    // Other tests write through a store opened just like this one. Only the router's construction
    // comes in between here, and after it the same store must refuse both Remove and Put.
    RequestRouter router(store, ServiceSettings(kVersionText), metrics);

    EXPECT_THROW(store.Remove("06 1234567"), StoreError);
    Entry added = FixtureEntries().front();
    // The fixture holds no such number, so the refusal cannot come from a clash with an existing
    // entry.
    added.number = "7654320";
    EXPECT_THROW(store.Put(added), StoreError);

    EXPECT_EQ(EntryRows(database.Path()), before);
    EXPECT_EQ(router.Answer("/api/api.php?s=1&cognome=Rossi&nome=Mario&dove=Roma").body,
              "Rossi Mario - Via Roma 12 - 00184 Roma (RM) - 06 1234567");
}

TEST_F(DirectoryServerTest, OutOfServiceWhileTheDatabaseCannotBeRead)
{
    // Searches read beside any writer, so a directory the service cannot read stands for an outage.
    SqliteDb holder(database.Path(), SqliteDb::Mode::existing);
    // With the table renamed, the service's queries fail while the file and the service stay up.
    // The API reports this in the body as OOO, the reverse page by status 503.
    holder.Execute("ALTER TABLE entries RENAME TO entries_away");
    EXPECT_EQ(Fetch("/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma").body, "OOO");
    EXPECT_EQ(Fetch("/api/api.php?s=2&dove=Roma&indirizzo=Via+Roma&nc=12").body, "OOO");
    EXPECT_EQ(Fetch("/it/italy/Inverse.aspx?qPhone=06+1234567").status, 503u);
    // Once the table has its name back, the same service must answer again without a restart.
    holder.Execute("ALTER TABLE entries_away RENAME TO entries");
    EXPECT_EQ(Fetch("/api/api.php?s=2&dove=Roma&indirizzo=Via+Roma&nc=12").body,
              "Rossi Mario - Via Roma 12 - 00184 Roma (RM) - 06 1234567");
}

TEST_F(DirectoryServerTest, KeepAliveAnswersSeveralRequestsOnOneConnection)
{
    // All requests ask for keep-alive, because the default of GetRequest is "close" and would end
    // the connection after the first reply.
    const std::vector<RawReply> replies =
        Exchange(service.Port(),
                 {GetRequest("/lastver.txt", true), GetRequest("/api/api.php?s=1&cognome=Rossini&nome=&dove=MI", true),
                  GetRequest("/downloads.php", true)});
    ASSERT_EQ(replies.size(), 3u);
    EXPECT_EQ(replies[0].body, kVersionText);
    EXPECT_EQ(replies[1].body, "Rossini Gioachino - Via Garibaldi 3/A - 20121 Milano (MI) - 02 9988776");
    EXPECT_EQ(replies[2].status, 200u);
    EXPECT_EQ(replies[2].contentType, "text/html; charset=windows-1252");
    EXPECT_NE(replies[2].body.find(std::string("Rubricon ") + kVersionText), std::string::npos);
}

// Connections that were opened and never sent anything, closed at the end of the scope.
class IdleConnections {
public:
    IdleConnections(unsigned short port, int count)
    {
        for (int i = 0; i < count; ++i) {
            // Stops at the first failed connection instead of reporting it, since GoogleTest's
            // ASSERT macros cannot be used in a constructor. The caller has to check Count().
            const int fd = rubricon::test::ConnectToLoopback(port);
            if (fd < 0) {
                break;
            }
            m_fds.push_back(fd);
        }
    }
    // A copy would close the same descriptors a second time, by then perhaps in use for something
    // else.
    IdleConnections(const IdleConnections&) = delete;
    IdleConnections& operator=(const IdleConnections&) = delete;
    ~IdleConnections()
    {
        for (int fd : m_fds) {
            ::close(fd);
        }
    }
    std::size_t Count() const { return m_fds.size(); }
    const std::vector<int>& Fds() const { return m_fds; }

private:
    std::vector<int> m_fds;
};

TEST_F(DirectoryServerTest, AThousandIdleConnectionsDoNotStopOthersBeingServed)
{
    // Client and service run in one process, so a connection takes a descriptor on each side once
    // it is accepted. The limit on open files must allow for that, or the thousand are not all
    // held.
    const IdleConnections idle(service.Port(), 1000);
    ASSERT_EQ(idle.Count(), 1000u);
    EXPECT_EQ(Fetch("/api/api.php?s=1&cognome=Rossini&nome=&dove=MI").body,
              "Rossini Gioachino - Via Garibaldi 3/A - 20121 Milano (MI) - 02 9988776");
    EXPECT_EQ(Fetch("/lastver.txt").body, kVersionText);
}

// Everything the peer sends until it closes, waiting at most ten seconds for each piece.
std::string ReadUntilClosed(int fd)
{
    // After ten seconds without data recv returns -1, which ends the loop below just as a close
    // does. The caller then gets the bytes read so far, so a silent service makes a check fail
    // instead of hanging the test.
    const timeval wait {10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string bytes;
    char piece[4096];
    for (ssize_t n; (n = ::recv(fd, piece, sizeof piece, 0)) > 0;) {
        bytes.append(piece, static_cast<std::size_t>(n));
    }
    return bytes;
}

// When the process has no descriptor left, accepting fails at once however
// often it is tried; the service waits between tries instead of spinning, and
// serves the clients that waited once descriptors are free again.
TEST(DirectoryServerDescriptorTest, OutOfDescriptorsTheServiceWaitsThenServesWhoWaited)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' own checks open a pipe, so they cannot run with no descriptor left";
#endif
    FixtureDatabase database;
    SqliteStore store(database.Path(), SqliteDb::Mode::existing);
    ServiceMetrics metrics;
    RequestRouter router(store, ServiceSettings(kVersionText), metrics);
    std::ostringstream log;
    RequestLog requestLog(log);
    boost::asio::io_context context;
    DirectoryServer server(context, {boost::asio::ip::address_v4::loopback(), 0}, router, {metrics, requestLog});
    // No thread runs the context yet. The three clients below connect through the kernel's listen
    // queue and their requests wait in socket buffers, so no connection is accepted before the
    // limit is lowered.
    server.Start();

    const IdleConnections clients(server.Port(), 3);
    ASSERT_EQ(clients.Count(), 3u);
    const std::string request = GetRequest("/lastver.txt");
    for (int fd : clients.Fds()) {
        // MSG_NOSIGNAL turns a closed connection into an error result; without it SIGPIPE would
        // end the test process.
        ASSERT_EQ(::send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    }

    rlimit previous {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &previous), 0);
    // The lowest free descriptor becomes the limit: no new one can be made.
    const int lowestFree = ::dup(0);
    ASSERT_GE(lowestFree, 0);
    ::close(lowestFree);
    // Only the soft limit is changed and the hard limit is kept, so the old value can be restored
    // without privileges.
    rlimit exhausted = previous;
    // The limit is one more than the highest descriptor allowed. If the lowest free one is 20,
    // then 0 to 19 are all in use and a limit of 20 leaves none to give out.
    exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    // Runs the server on this thread for 300 ms and returns how many handlers ran. With a retry
    // every 100 ms that is a handful, so the bound of 20 below leaves ample room.
    const std::size_t handlersRun = context.run_for(std::chrono::milliseconds(300));
    // Restored before anything else is checked, because code that needs to open a file would fail
    // until then.
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &previous), 0);
    // A retry every 100 ms; spinning runs a handler per failed accept, thousands of them.
    EXPECT_LT(handlersRun, 20u);

    // run_for ended because its time was up and not for lack of work, so the context can go on
    // running without a restart() call.
    std::thread serving([&] { context.run(); });
    for (int fd : clients.Fds()) {
        // The requests ask for "Connection: close", so the read ends when the service has answered
        // and closed.
        const std::string reply = ReadUntilClosed(fd);
        EXPECT_EQ(reply.substr(0, 15), "HTTP/1.1 200 OK");
        EXPECT_TRUE(reply.ends_with(std::string("\r\n\r\n") + kVersionText)) << reply;
    }
    boost::asio::post(context, [&] { server.Stop(); });
    context.stop();
    // The thread uses context, server and the log, which are destroyed at the end of this test, so
    // it must have finished by then.
    serving.join();
}

TEST(DirectoryServerVersionTest, PublishesTheConfiguredVersion)
{
    FixtureDatabase database;
    // Passes a version explicitly, to show that the text file and the downloads page both take it
    // from the settings.
    RunningService service(database.Path(), "3.1.4.1");
    EXPECT_EQ(Get(service.Port(), "/lastver.txt").body, "3.1.4.1");
    EXPECT_NE(Get(service.Port(), "/downloads.php").body.find("Rubricon 3.1.4.1"), std::string::npos);
    // The program's donation link lands on a page of the service too.
    const auto donations = Get(service.Port(), "/donazioni.php");
    EXPECT_EQ(donations.status, 200u);
    EXPECT_NE(donations.body.find("Sostieni Rubricon"), std::string::npos);
}

TEST(DirectoryServerLimitTest, CutReplyEndsWithANote)
{
    FixtureDatabase database;
    {
        SqliteStore store(database.Path(), SqliteDb::Mode::existing);
        const std::unique_ptr<WriteBatch> batch = store.BeginWrites();
        // The <= makes one entry more than the limit, the smallest number that forces a cut.
        for (std::size_t i = 0; i <= kMaxRecords; ++i) {
            store.Put({"Bianchi", "Ugo", "Via Po", std::to_string(i + 1), "00198", "Roma", "RM", "Lazio", "06",
                       std::to_string(5000000 + i), true});
        }
        batch->Commit();
    }
    RunningService service(database.Path());
    const std::string body = Get(service.Port(), "/api/api.php?s=1&cognome=Bianchi&nome=&dove=Roma").body;
    std::vector<std::string> records;
    for (std::size_t start = 0;;) {
        const std::size_t separator = body.find("~~~~", start);
        // For the last record separator is npos, so the length is huge and substr stops at the end
        // of the body.
        records.push_back(body.substr(start, separator - start));
        if (separator == std::string::npos) {
            break;
        }
        start = separator + 4;
    }
    // The note takes a place of its own after the full number of records: 100 entries and one note
    // make 101 parts.
    ASSERT_EQ(records.size(), kMaxRecords + 1);
    EXPECT_EQ(records.front().rfind("Bianchi Ugo - Via Po ", 0), 0u);
    EXPECT_EQ(records.back(),
              "Elenco limitato ai primi 100 risultati: precisare meglio la ricerca per vedere gli altri.");
}

// What the program's reverse-lookup reader takes from a page: the text
// between fixed markers, and the postal code and town at fixed offsets
// after the first comma of the address.
struct ReaderCut {
    std::string name;
    std::string street;
    std::string cap;
    std::string town;
    std::string mapTail;
};

ReaderCut CutLikeTheReader(std::string page)
{
    // Line breaks are dropped first, so the markers match even where the page breaks a line inside
    // them.
    page = ReplaceAll(ReplaceAll(page, "\r\n", ""), "\n", "");
    const std::string nameMarker = "<div class=\"result-item\"><div class=\"result-head\"><h3>1. ";
    const std::string addressMarker = "<div class=\"result-box-col\"><div><strong>";
    // 57 is the length of nameMarker, so nameStart is the first character after it; 41 does the
    // same for addressMarker below. A changed marker needs a changed number.
    const int nameStart = TextPos(nameMarker, page) + 57;
    ReaderCut cut;
    // Unlike the address, the name is not unescaped, so an ampersand must stand bare in the page's
    // heading to come out right.
    cut.name = TextCopy(page, nameStart, TextPos("<!--Rank=", page) - nameStart);
    const int addressStart = TextPos(addressMarker, page) + 41;
    const std::string address = ReplaceAll(
        TextCopy(page, addressStart, TextPos("\" class=\"result-link-map\"", page) - addressStart), "&amp;", "&");
    // Positions count from 1. In "Via Roma 12, 00184 Roma (RM)" the comma is at 12: the 11
    // characters before it are the street, the postal code takes 14 to 18, and the town starts at
    // 20. The service must therefore write one blank after the comma, five digits and one more
    // blank.
    const int comma = TextPos(",", address);
    cut.street = TextTrim(TextCopy(address, 0, comma - 1));
    cut.cap = TextTrim(TextCopy(address, comma + 2, 5));
    cut.town = TextTrim(TextCopy(address, comma + 8, TextPos("</strong></div>", address) - (comma + 8)));
    const int map = TextPos("<ul><li><a href=\"map.aspx", address);
    // The 17 characters of <ul><li><a href=" are skipped, so the tail starts at "map.aspx". The
    // length size - map - 16 reaches exactly to the end of the address.
    cut.mapTail = TextCopy(address, map + 17, static_cast<long long>(address.size()) - map - 16);
    return cut;
}

TEST_F(DirectoryServerTest, ReversePageHasTheLayoutTheReaderCuts)
{
    struct Case {
        const char* name;
        const char* query;
        ReaderCut expected;
        const char* mapHeading;
    };
    // In the map links the letters are percent-encoded as Windows-1252, so \xE0 becomes %E0, and
    // the apostrophe and the slash are encoded too.
    const Case cases[] = {
        {"plain entry",
         "06+1234567",
         {"Rossi Mario", "Via Roma 12", "00184", "Roma (RM)",
          "map.aspx?ind=Via%20Roma%2012&cap=00184&loc=Roma%20%28RM%29"},
         "<h1>Via Roma 12, 00184 Roma (RM)</h1>"},
        {"accents and apostrophes",
         "0421+555123",
         {"D'Amico Niccol\xF2", "Via dell'Orto 7", "30027", "San Don\xE0 di Piave (VE)",
          "map.aspx?ind=Via%20dell%27Orto%207&cap=30027&loc=San%20Don%E0%20di%20Piave%20%28VE%29"},
         "<h1>Via dell'Orto 7, 30027 San Don\xE0 di Piave (VE)</h1>"},
        {"ampersand in the name stays bare",
         "0471+112233",
         {"Caff\xE8 Nero & C.", "Piazza Walther 2", "39100", "Bolzano/Bozen (BZ)",
          "map.aspx?ind=Piazza%20Walther%202&cap=39100&loc=Bolzano%2FBozen%20%28BZ%29"},
         "<h1>Piazza Walther 2, 39100 Bolzano/Bozen (BZ)</h1>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawReply page = Fetch(std::string("/it/italy/Inverse.aspx?qPhone=") + c.query);
        ASSERT_EQ(page.status, 200u);
        EXPECT_EQ(page.contentType, "text/html; charset=windows-1252");
        EXPECT_EQ(page.body.find("Non ci sono risultati"), std::string::npos);
        const ReaderCut cut = CutLikeTheReader(page.body);
        EXPECT_EQ(cut.name, c.expected.name);
        EXPECT_EQ(cut.street, c.expected.street);
        EXPECT_EQ(cut.cap, c.expected.cap);
        EXPECT_EQ(cut.town, c.expected.town);
        EXPECT_EQ(cut.mapTail, c.expected.mapTail);
        // Follows the link just as it was cut, so the address has to survive being encoded on one
        // page and decoded by the other.
        const RawReply map = Fetch("/it/italy/" + cut.mapTail);
        EXPECT_EQ(map.status, 200u);
        EXPECT_NE(map.body.find(c.mapHeading), std::string::npos) << map.body;
    }
}

TEST_F(DirectoryServerTest, ReversePageSaysNoResultsForNumbersItMustNotShow)
{
    // The first number belongs to Anna Maria Rossi, who refused reverse search. She gets the same
    // answer as a number nobody has, a blank one, a missing parameter and a bare prefix, so the
    // page does not tell that her number is listed.
    for (const char* query : {"qPhone=06+7654321", "qPhone=06+0000000", "qPhone=+", "qPhone=", "", "qPhone=06"}) {
        SCOPED_TRACE(query);
        const RawReply page = Fetch(std::string("/it/italy/Inverse.aspx?") + query);
        EXPECT_EQ(page.status, 200u);
        EXPECT_NE(page.body.find("Non ci sono risultati"), std::string::npos);
        EXPECT_EQ(page.body.find("result-item"), std::string::npos);
    }
}

// A HEAD reply carries the GET reply's headers and no body, so the next reply
// on the same connection starts right after its blank line.
TEST_F(DirectoryServerTest, HeadAnswersAsGetWithoutABodyOnAKeptAliveConnection)
{
    // Covers pages, searches and, at the end, a path that gives an error page, since HEAD has to
    // mirror that as well.
    const std::string targets[] = {"/",
                                   "/lastver.txt",
                                   "/health",
                                   "/robots.txt",
                                   "/it/italy/Inverse.aspx?qPhone=06+1234567",
                                   "/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma",
                                   "/nessuna/pagina"};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        const RawReply get = Fetch(target);
        // Both requests go out together. The HEAD request has no Connection header, which in
        // HTTP/1.1 means the connection stays open; the GET after it asks to close, and that lets
        // SendUntilClosed return.
        const std::string bytes = SendUntilClosed(
            service.Port(), "HEAD " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n" + GetRequest("/lastver.txt"));
        const std::size_t headEnd = bytes.find("\r\n\r\n");
        ASSERT_NE(headEnd, std::string::npos) << bytes;
        // Keeps the line break after the last header, so the searches below, which want one on
        // both sides, also find a header in last place.
        const std::string head = bytes.substr(0, headEnd + 2);
        EXPECT_TRUE(head.starts_with("HTTP/1.1 " + std::to_string(get.status) + " ")) << head;
        EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(get.body.size()) + "\r\n"), std::string::npos)
            << head;
        EXPECT_NE(head.find("\r\nContent-Type: " + get.contentType + "\r\n"), std::string::npos) << head;
        // Skips the blank line. Had the HEAD reply brought a body, that body would stand here in
        // place of the next status line.
        const std::string next = bytes.substr(headEnd + 4);
        EXPECT_TRUE(next.starts_with("HTTP/1.1 200 OK\r\n")) << next;
        EXPECT_TRUE(next.ends_with(std::string("\r\n\r\n") + kVersionText)) << next;
    }
}

// A client that speaks through a proxy names the whole address in the request line.
TEST_F(DirectoryServerTest, AbsoluteFormTargetsGetThePagesOfTheirPaths)
{
    const std::string authority = "127.0.0.1:" + std::to_string(service.Port());
    struct Case {
        const char* name;
        std::string absolute;
        std::string origin;
    };
    const Case cases[] = {
        {"version", "http://" + authority + "/lastver.txt", "/lastver.txt"},
        {"search with a query", "http://" + authority + "/api/api.php?s=1&cognome=Rossi&nome=Mario&dove=Roma",
         "/api/api.php?s=1&cognome=Rossi&nome=Mario&dove=Roma"},
        {"scheme in capitals, no path", "HTTP://" + authority, "/"},
        {"another host name", "http://elenco.example.it:8631/robots.txt", "/robots.txt"},
        {"https through a TLS front", "https://elenco.example.it/it/italy/Inverse.aspx?qPhone=06+1234567",
         "/it/italy/Inverse.aspx?qPhone=06+1234567"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<RawReply> replies =
            Exchange(service.Port(), {GetRequest(c.absolute, true), GetRequest(c.origin, true)});
        // Requires 200 of the plain form first, because two equal error pages would satisfy the
        // comparisons below.
        EXPECT_EQ(replies[1].status, 200u);
        EXPECT_EQ(replies[0].status, replies[1].status);
        EXPECT_EQ(replies[0].contentType, replies[1].contentType);
        EXPECT_EQ(replies[0].body, replies[1].body);
    }
}

TEST_F(DirectoryServerTest, HealthSaysWhetherTheStoreAnswers)
{
    const RawReply healthy = Fetch("/health");
    EXPECT_EQ(healthy.status, 200u);
    EXPECT_EQ(healthy.body, "OK");
    // Searches read beside any writer, so a directory the service cannot read stands for a store that fails.
    SqliteDb holder(database.Path(), SqliteDb::Mode::existing);
    holder.Execute("ALTER TABLE entries RENAME TO entries_away");
    // The process is still up and accepting, so this shows that the health page asks the store and
    // does not merely answer.
    EXPECT_EQ(Fetch("/health").status, 503u);
    holder.Execute("ALTER TABLE entries_away RENAME TO entries");
    EXPECT_EQ(Fetch("/health").status, 200u);
}

// Whether a crawler that obeys robots.txt (RFC 9309) may fetch path: the longest rule that
// matches decides, Allow winning a tie; a rule ending in "$" matches only the whole path.
bool CrawlerMayFetch(const std::string& robots, const std::string& path)
{
    // If no rule matches, both lengths stay 0 and the comparison at the end allows the path.
    std::size_t longestAllow = 0;
    std::size_t longestDisallow = 0;
    std::istringstream lines(robots);
    for (std::string line; std::getline(lines, line);) {
        // Lines of other kinds are skipped, User-agent among them, so all rules are read as one
        // group. A * inside a rule is taken as a plain character.
        const bool allow = line.starts_with("Allow: ");
        if (!allow && !line.starts_with("Disallow: ")) {
            continue;
        }
        std::string rule = line.substr(line.find(' ') + 1);
        const bool whole = rule.ends_with('$');
        if (whole) {
            rule.pop_back();
        }
        // An empty rule matches nothing: "Disallow: " with no path forbids no page.
        if (rule.empty() || !(whole ? path == rule : path.starts_with(rule))) {
            continue;
        }
        std::size_t& longest = allow ? longestAllow : longestDisallow;
        // The final $ counts towards the length. For the path "/", a rule "Allow: /$" has length 2
        // and beats "Disallow: /" with length 1, while "/?cognome=Rossi" matches only the second
        // and stays forbidden.
        longest = std::max(longest, rule.size() + (whole ? 1 : 0));
    }
    return longestAllow >= longestDisallow;
}

TEST_F(DirectoryServerTest, RobotsKeepCrawlersOffSearchesAndThePagesOfPeople)
{
    const RawReply robots = Fetch("/robots.txt");
    ASSERT_EQ(robots.status, 200u);
    ASSERT_TRUE(robots.body.starts_with("User-agent: *\n")) << robots.body;
    // These paths lead to searches or carry a person's details in the query. The last is the home
    // page with a query, which must be kept off although the bare "/" below is allowed.
    for (const char* path :
         {"/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma", "/api/api.php", "/it/italy/Inverse.aspx?qPhone=06+1234567",
          "/it/italy/map.aspx?ind=Via%20Roma", "/cerca/numero?numero=06+1234567",
          "/cerca/nome?cognome=Rossi&nome=&dove=Roma", "/cerca/indirizzo?indirizzo=Via+Roma&civico=&dove=Roma",
          "/cerca/nome/voce?cognome=Rossi&nome=&dove=Roma&voce=061234567",
          "/cerca/nome/voce.vcf?cognome=Rossi&nome=&dove=Roma&voce=061234567", "/?cognome=Rossi"}) {
        EXPECT_FALSE(CrawlerMayFetch(robots.body, path)) << path;
    }
    for (const char* path : {"/", "/downloads.php", "/donazioni.php", "/stile.css", "/opensearch.xml"}) {
        EXPECT_TRUE(CrawlerMayFetch(robots.body, path)) << path;
    }
}

// What the publisher said goes on the public pages, escaped as HTML needs; a
// directory marked as the demo is called invented, whatever the settings.
TEST(DirectoryServerPublisherTest, HomePageNamesTheContactAndSaysWhenTheEntriesAreInvented)
{
    FixtureDatabase database;
    // Declared outside the blocks because both services write to it and it has to outlive them.
    std::ostringstream log;
    {
        RunningService service(database.Path(), ServiceSettings(kVersionText), 1, log);
        const std::string home = Get(service.Port(), "/").body;
        EXPECT_NE(home.find("non ha ancora indicato un recapito"), std::string::npos) << home;
        EXPECT_EQ(home.find("inventate"), std::string::npos) << home;
        const std::string donations = Get(service.Port(), "/donazioni.php").body;
        EXPECT_NE(donations.find("segnalando gli errori"), std::string::npos) << donations;
        EXPECT_EQ(donations.find("scrivere a"), std::string::npos) << donations;

        // The service reads the mark from the store: marking needs no restart.
        SqliteStore(database.Path(), SqliteDb::Mode::existing).MarkAsDemo();
        EXPECT_NE(Get(service.Port(), "/").body.find("Le voci di questo elenco sono inventate."), std::string::npos);
    }
    // The contact is given in UTF-8 and holds angle brackets, so it tests both the conversion and
    // the escaping. On the donations page the two bytes C3 A0 become the single byte E0.
    const std::string contact = "Societ\xC3\xA0 Elenchi <privacy@elenchi.example.it>";
    const std::string shown = "Societ\xE0 Elenchi &lt;privacy@elenchi.example.it&gt;";
    // A second service on the same file, with settings that do not mention the demo. The mark set
    // above is in the database, so the home page must call the entries invented here too.
    RunningService service(database.Path(), ServiceSettings(kVersionText, contact), 1, log);
    const std::string home = Get(service.Port(), "/").body;
    EXPECT_NE(home.find("cancellata o corretta, o per dare o revocare il consenso"), std::string::npos) << home;
    // The home page is UTF-8, the pages about the program Windows-1252, as the program reads them.
    EXPECT_NE(home.find("<strong>Societ\xC3\xA0 Elenchi &lt;privacy@elenchi.example.it&gt;</strong>"),
              std::string::npos)
        << home;
    EXPECT_NE(home.find("Le voci di questo elenco sono inventate."), std::string::npos) << home;
    EXPECT_EQ(home.find("non ha ancora indicato un recapito"), std::string::npos);
    const std::string donations = Get(service.Port(), "/donazioni.php").body;
    EXPECT_NE(donations.find("segnalando gli errori"), std::string::npos) << donations;
    EXPECT_NE(donations.find("<strong>" + shown + "</strong>"), std::string::npos) << donations;
}

TEST_F(DirectoryServerTest, RemovedEntryIsFoundByNoSearchAtOnce)
{
    // Shows that the entry is found at first; otherwise the empty results below would prove
    // nothing.
    ASSERT_NE(Fetch("/api/api.php?s=1&cognome=DAmico&nome=&dove=VE").body, "NORES");
    {
        SqliteStore store(database.Path(), SqliteDb::Mode::existing);
        // The entry is named by prefix, blank and number. It is removed through another connection
        // while the service runs, so the three searches below, by name, by address and by number,
        // must read the store afresh.
        ASSERT_TRUE(store.Remove("0421 555123"));
    }
    EXPECT_EQ(Fetch("/api/api.php?s=1&cognome=DAmico&nome=&dove=VE").body, "NORES");
    EXPECT_EQ(Fetch("/api/api.php?s=2&dove=VE&indirizzo=Via+dellOrto&nc=7").body, "NORES");
    EXPECT_NE(Fetch("/it/italy/Inverse.aspx?qPhone=0421+555123").body.find("Non ci sono risultati"), std::string::npos);
}

} // namespace
} // namespace rubricon::directory::test
