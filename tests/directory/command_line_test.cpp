/*
 * Runs the directory program's commands and checks three things: the exit status, the words on the
 * output or error stream, and what is left on disk afterwards. Commands mostly go through
 * RunDirectory, whose Outcome carries status, out and err; the contact warning is tested on the
 * built program, which has to be stopped by a signal. The statuses form a contract: 0 for success,
 * 2 for arguments that are refused, 1 for a command that fails while running, and 3 for an erasure
 * whose text may still be in the file. Results are then checked by opening the database again with
 * SqliteStore, so a command's own report is not taken as proof.
 */
#include "directory_cli/command_line.h"

#include "directory/fill/csv_import.h"
#include "directory/fill/demo_directory.h"
#include "directory/store/sqlite_store.h"
#include "directory_fixture.h"
#include "earlier_layout.h"
#include "run_program.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace rubricon::directory::test {
namespace {

using rubricon::test::FileExists;
using rubricon::test::ScopedTempFolder;
using rubricon::test::WriteWholeFile;

// Matches a fragment, so tests need not repeat whole messages. An empty part is found in every
// text, so an expected message must not be empty.
bool Holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// Status 2 sets a wrong command line apart from a command that was understood but failed, which
// gives 1 in UnusableFilesAndPortsFail.
TEST(CommandLineTest, BadArgumentsAreRefusedWithAMessage)
{
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* message;
    };
    // Limits are tried just outside their range: 0 and 257 for threads that go from 1 to 256,
    // 86401 for a wait that goes up to 86400. Accented letters are written as UTF-8 bytes; a hex
    // escape goes on as long as hex digits follow, so the character after one must not be such a
    // digit.
    const Case cases[] = {
        {"no command", {}, "Uso: rubricon-directory COMANDO"},
        {"unknown command", {"start"}, "comando sconosciuto: start"},
        {"unknown option", {"serve", "--port", "80"}, "opzione sconosciuta: --port"},
        {"option without value", {"serve", "--db"}, "manca il valore di --db"},
        {"option twice", {"demo", "--db", "a", "--db", "b"}, "opzione ripetuta: --db"},
        {"listen without port", {"serve", "--listen", "127.0.0.1"}, "--listen vuole INDIRIZZO:PORTA"},
        {"listen port too big", {"serve", "--listen", "127.0.0.1:70000"}, "indirizzo IP o porta non validi"},
        {"listen port not a number", {"serve", "--listen", "127.0.0.1:http"}, "--listen vuole INDIRIZZO:PORTA"},
        {"listen on a host name", {"serve", "--listen", "localhost:8631"}, "indirizzo IP o porta non validi"},
        {"no threads", {"serve", "--threads", "0"}, "--threads vuole un numero intero da 1 a 256: 0"},
        {"threads not a number", {"serve", "--threads", "due"}, "--threads vuole un numero intero da 1 a 256: due"},
        {"threads too many", {"serve", "--threads", "257"}, "--threads vuole un numero intero da 1 a 256: 257"},
        {"threads negative", {"serve", "--threads=-2"}, "--threads vuole un numero intero da 1 a 256: -2"},
        {"threads for another command", {"demo", "--threads", "2"}, "opzione sconosciuta: --threads"},
        {"import without file", {"import"}, "manca il file CSV da importare"},
        {"import with two files", {"import", "a.csv", "b.csv"}, "argomento in pi\xC3\xB9: b.csv"},
        {"remove without number", {"remove"}, "manca il numero da cancellare"},
        {"remove a number without digits", {"remove", "abc"}, "il numero non contiene cifre: abc"},
        {"demo with an argument", {"demo", "now"}, "argomento in pi\xC3\xB9: now"},
        {"upgrade with an argument", {"upgrade", "now"}, "argomento in pi\xC3\xB9: now"},
        {"demo entries not a number", {"demo", "--entries", "many"}, "--entries vuole un numero intero"},
        {"remove waiting too long",
         {"remove", "06 1234567", "--wait", "86401"},
         "--wait vuole un numero intero di secondi da 0 a 86400: 86401"},
        {"remove waiting for words",
         {"remove", "06 1234567", "--wait", "poco"},
         "--wait vuole un numero intero di secondi da 0 a 86400: poco"},
        {"demo with no entries", {"demo", "--entries", "0"}, "--entries vuole un numero intero"},
        {"demo entries negative", {"demo", "--entries", "-5"}, "--entries vuole un numero intero"},
        {"demo entries too many", {"demo", "--entries", "100000000"}, "--entries vuole un numero intero"},
        {"unknown option with a joined value", {"serve", "--port=80"}, "opzione sconosciuta: --port=80"},
        {"option twice with joined values", {"demo", "--db=a", "--db=b"}, "opzione ripetuta: --db"},
        {"joined value checked like a separate one", {"demo", "--entries=many"}, "--entries vuole un numero intero"},
        {"an option name after -- is an argument", {"import", "--", "a.csv", "--db"}, "argomento in pi\xC3\xB9: --db"},
        {"a second command is an argument", {"import", "a.csv", "serve"}, "argomento in pi\xC3\xB9: serve"},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; the checks below are EXPECT, so the remaining rows
        // still run after one fails.
        SCOPED_TRACE(c.name);
        const Outcome outcome = RunDirectory(c.args);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_TRUE(Holds(outcome.err, c.message)) << outcome.err;
    }
}

// Help that was asked for is a success: it goes to standard output with status 0, whereas the same
// usage line for a missing command goes to the error stream with status 2.
TEST(CommandLineTest, HelpForEachCommand)
{
    for (const char* flag : {"--help", "-h"}) {
        for (const char* command : {"serve", "import", "remove", "demo", "upgrade"}) {
            SCOPED_TRACE(std::string(command) + " " + flag);
            const Outcome outcome = RunDirectory({command, flag});
            EXPECT_EQ(outcome.status, 0);
            EXPECT_TRUE(Holds(outcome.out, std::string("Uso: rubricon-directory ") + command)) << outcome.out;
        }
        const Outcome general = RunDirectory({flag});
        EXPECT_EQ(general.status, 0);
        EXPECT_TRUE(Holds(general.out, "Uso: rubricon-directory COMANDO")) << general.out;
    }
    // The import help has to show the very header the importer is tested with. Both come from
    // kCsvHeader, so a column added there must turn up in the help as well.
    EXPECT_TRUE(Holds(RunDirectory({"import", "--help"}).out, kCsvHeader));
}

// These command lines are well formed, and the trouble lies in the file, port or number they name,
// so the expected status is 1.
TEST(CommandLineTest, UnusableFilesAndPortsFail)
{
    ScopedTempFolder folder(false);
    FixtureDatabase database;
    boost::asio::io_context context;
    // Port 0 lets the system choose a free port, which this acceptor then holds. It has to live
    // until the loop ends, or the port would be free again and serve would start instead of
    // failing.
    boost::asio::ip::tcp::acceptor taken(context, {boost::asio::ip::make_address("127.0.0.1"), 0});
    const std::string busy = "127.0.0.1:" + std::to_string(taken.local_endpoint().port());
    // The file exists and can be read, but it does not begin with the SQLite header, so the
    // failure comes from its content and not from a missing path.
    WriteWholeFile(folder.File("not-a-database.sqlite"), std::string(2048, 'x'));
    struct Case {
        const char* name;
        std::vector<std::string> args;
        // A std::string and not a pointer, since one row builds its message from the folder's path
        // and a pointer into that temporary would dangle.
        std::string message;
    };
    const Case cases[] = {
        {"busy port", {"serve", "--listen", busy, "--db", database.Path()}, "impossibile mettersi in ascolto su"},
        {"serve without database", {"serve", "--db", folder.File("none.sqlite")}, "non esiste"},
        {"serve a file that is no database",
         {"serve", "--db", folder.File("not-a-database.sqlite")},
         "errore del database"},
        {"import an unreadable file",
         {"import", folder.File("none.csv"), "--db", database.Path()},
         "impossibile leggere il file " + folder.File("none.csv") + ": No such file or directory"},
        {"remove from no database", {"remove", "06 1234567", "--db", folder.File("none.sqlite")}, "non esiste"},
        {"remove an unknown number", {"remove", "06 0000000", "--db", database.Path()}, "nessuna voce con il numero"},
        {"demo over an existing file", {"demo", "--db", database.Path()}, "esiste gi\xC3\xA0"},
        {"upgrade no database", {"upgrade", "--db", folder.File("none.sqlite")}, "non esiste"},
        {"upgrade a file that is no database",
         {"upgrade", "--db", folder.File("not-a-database.sqlite")},
         "not-a-database.sqlite non \xC3\xA8 un database di rubricon-directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome outcome = RunDirectory(c.args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(Holds(outcome.err, c.message)) << outcome.err;
    }
    // Serve, remove and upgrade were all pointed at this missing path. None of them may create an
    // empty database there as a side effect of opening it.
    EXPECT_FALSE(FileExists(folder.File("none.sqlite")));
}

TEST(CommandLineTest, ImportIsAllOrNothing)
{
    ScopedTempFolder folder(false);
    // The test does not create the data folder itself, so the successful import further down has
    // to make it.
    const std::string db = folder.File("data/directory.sqlite");
    WriteWholeFile(folder.File("bad.csv"), std::string(kCsvHeader) +
                                               "\n"
                                               "Verdi,Giuseppe,Via Po,2,00198,Roma,RM,Lazio,06,5550001,si\n"
                                               "Bianchi,Anna,Via Po,3,00198,Roma,RM,Lazio,06,5550002,forse\n");
    Outcome outcome = RunDirectory({"import", folder.File("bad.csv"), "--db", db});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(Holds(outcome.err, "riga 3, colonna 11: consenso_inversa")) << outcome.err;
    EXPECT_FALSE(FileExists(db));

    WriteWholeFile(folder.File("good.csv"), std::string(kCsvHeader) +
                                                "\n"
                                                "Verdi,Giuseppe,Via Po,2,00198,Roma,RM,Lazio,06,5550001,si\n");
    outcome = RunDirectory({"import", folder.File("good.csv"), "--db", db});
    // ASSERT, because the rest of the test opens the database this import creates.
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(Holds(outcome.out, "Importate 1 voci nuove e 0 sostituite"));

    // The same bad file is now tried against a database that exists. The count must stay 1, and
    // the number from the refused line must not be found.
    outcome = RunDirectory({"import", folder.File("bad.csv"), "--db", db});
    EXPECT_EQ(outcome.status, 1);
    SqliteStore store(db, SqliteDb::Mode::existing);
    EXPECT_EQ(store.Count(), 1);
    EXPECT_FALSE(store.FindConsentingByPhone("06 5550002"));
}

TEST(CommandLineTest, AnEarlierFileIsRefusedUntilUpgradedThenServed)
{
    ScopedTempFolder folder(false);
    const std::string db = folder.File("directory.sqlite");
    WriteEarlierLayoutFile(db, EarlierRows());
    // The refusal has to contain the complete upgrade command, path included, so that a user can
    // copy it as it stands.
    const std::string refusal =
        db +
        " \xC3\xA8 un database di una versione precedente di rubricon-directory: aggiornarlo con "
        "'rubricon-directory upgrade --db " +
        db + "'";
    // The element type is spelled out so that the inner braces become lists of strings. Serve is
    // given port 0, so the test does not depend on a fixed port being free.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {
             {"serve", "--listen", "127.0.0.1:0", "--db", db}, {"remove", "06 1111111", "--db", db}}) {
        SCOPED_TRACE(args.front());
        const Outcome outcome = RunDirectory(args);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_TRUE(Holds(outcome.err, refusal)) << outcome.err;
    }

    Outcome outcome = RunDirectory({"upgrade", "--db", db});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "Aggiornato " + db + " alla versione attuale: 5 voci.\n");
    // A second upgrade is harmless: it still returns 0, but says there was nothing to do instead
    // of giving a count.
    outcome = RunDirectory({"upgrade", "--db", db});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, db + " \xC3\xA8 gi\xC3\xA0 alla versione attuale: nulla da aggiornare.\n");

    // Reads an upgraded entry through the web interface, which shows that the converted rows can
    // be searched and not merely counted. The empty nome still finds Verdi Giuseppe.
    const RunningService service(db);
    EXPECT_EQ(Get(service.Port(), "/api/api.php?s=1&cognome=Verdi&nome=&dove=Roma").body,
              "Verdi Giuseppe - Via Roma 5 - 00184 Roma (RM) - 06 1111111");
}

// A service with nobody to ask for an erasure says so once, in its log, as it starts.
TEST(CommandLineTest, ServeWithoutAContactWarnsOnceInItsLog)
{
    FixtureDatabase database;
    const std::string warning = "rubricon-directory: attenzione: manca il recapito per le richieste di cancellazione";
    for (const bool withContact : {false, true}) {
        SCOPED_TRACE(withContact ? "with a contact" : "without one");
        // These are the arguments of timeout, not of the directory program: first the seconds to
        // wait, then the program to start, then that program's own arguments. Port 0 avoids a
        // clash with a service already running.
        std::vector<std::string> args {
            "2", RUBRICON_DIRECTORY_PROGRAM, "serve", "--listen", "127.0.0.1:0", "--db", database.Path()};
        if (withContact) {
            args.insert(args.end(), {"--contact", "privacy@example.it"});
        }
        // Two seconds of serving, then the stop signal a service manager sends.
        const ScopedTempFolder folder(false);
        const rubricon::test::ProgramOutcome outcome =
            rubricon::test::RunProgram("/usr/bin/timeout", args, {}, folder.Path());
        // Proves that the service really started. Without this check, a program that died at once
        // would pass the case with a contact, simply because it never printed the warning.
        EXPECT_TRUE(Holds(outcome.out, "in ascolto su 127.0.0.1:")) << outcome.out << outcome.err;
        const std::size_t first = outcome.err.find(warning);
        if (withContact) {
            EXPECT_EQ(first, std::string::npos) << outcome.err;
        } else {
            // Has to be an ASSERT: if nothing was found, first is npos, and first + 1 below would
            // wrap round to 0.
            ASSERT_NE(first, std::string::npos) << outcome.err;
            // Searching from one character past the first match finds a second copy if there is
            // one, which is how "once" is tested.
            EXPECT_EQ(outcome.err.find(warning, first + 1), std::string::npos) << outcome.err;
        }
    }
}

TEST(CommandLineTest, RemoveDeletesTheEntry)
{
    FixtureDatabase database;
    // The number is given with a space here and looked up without one below, so both spellings
    // must lead to the same entry.
    const Outcome outcome = RunDirectory({"remove", "06 1234567", "--db", database.Path()});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(Holds(outcome.out, "cancellata"));
    SqliteStore store(database.Path(), SqliteDb::Mode::existing);
    EXPECT_FALSE(store.FindConsentingByPhone("061234567"));
    // The lookup by number returns consenting entries only, so a miss there could also mean a
    // withdrawn consent. The search by name shows that the entry itself is gone.
    EXPECT_EQ(store.FindByName({"Rossi", "Mario", "Roma"}, 10).entries.size(), 0u);
}

// remove refuses a number with letters in it, names whose entry it erased, and
// says by its words and its status whether a read still open kept the entry's
// text in the file; overwrite finishes that once the read is over.
// Runs an import of path as nobody, printing what it says on standard error.
[[noreturn]] void ImportAsNobody(const std::string& path, const std::string& db)
{
    // The group is changed first, because a process that has given up root may no longer change
    // it. Status 100 is not one the import is expected to return, so a failed switch of user
    // cannot pass for the refusal under test.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) {
        std::_Exit(100);
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCommandLine({"import", path, "--db", db}, out, err);
    // The death test matches its pattern against the child's standard error, so text caught in the
    // string stream has to be copied there.
    std::fputs(err.str().c_str(), stderr);
    // Ends the child at once, without exit handlers or static destructors. The message is already
    // out, since standard error is not buffered.
    std::_Exit(status);
}

// The service's user often cannot read a file that root made: the refusal says so.
TEST(CommandLineTest, AnImportOfAFileItMayNotReadSaysWhy)
{
    // Only root can both own the file and hand the child over to another user, so an ordinary user
    // skips the test.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "another user's file needs root";
    }
    const ScopedTempFolder folder(false);
    // The other user must be able to pass through the folder. Otherwise the denial would come from
    // the folder and not from the file's own mode, set to 0600 below.
    ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);
    WriteWholeFile(folder.File("voci.csv"), std::string(kCsvHeader) + "\n");
    ASSERT_EQ(::chmod(folder.File("voci.csv").c_str(), 0600), 0);
    // The child runs the test again from its start, in folders of its own: no path in the pattern.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(ImportAsNobody(folder.File("voci.csv"), "/tmp/rubricon-no-such-folder/voci.sqlite"),
                ::testing::ExitedWithCode(1), "impossibile leggere il file [^ ]*/voci.csv: Permission denied");
}

TEST(CommandLineTest, RemoveSaysWhoseEntryItErasedAndWhetherTheFileStillHoldsIt)
{
    FixtureDatabase database;
    const std::string& path = database.Path();
    // Refused as a bad argument, with only the offending letters quoted. The entry must survive
    // this call, since the removal further down still expects to find it.
    const Outcome refused = RunDirectory({"remove", "06 1234567 abc", "--db", path});
    EXPECT_EQ(refused.status, 2);
    EXPECT_TRUE(Holds(refused.err, "il numero contiene caratteri che non sono cifre: abc")) << refused.err;

    // Held by a pointer so that the connection can be closed in the middle of the test, between
    // remove and overwrite.
    auto reader = std::make_unique<SqliteDb>(path, SqliteDb::Mode::existing);
    // A plain BEGIN in SQLite takes no snapshot yet; the read starts with the first statement that
    // touches the data. That is why a row is counted below. The block then ends the statement,
    // while the transaction stays open.
    reader->Execute("BEGIN");
    {
        Statement read(*reader, "SELECT count(*) FROM entries");
        read.Step();
    }
    // A wait of 0 makes remove give up at once. The open read belongs to this test and ends only
    // after remove returns, so a longer wait would merely delay the same result.
    const Outcome pending = RunDirectory({"remove", "06 1234567", "--db", path, "--wait", "0"});
    // Status 3 means the entry is deleted but its old text could not yet be overwritten. The
    // output must name the command that completes the job.
    EXPECT_EQ(pending.status, 3) << pending.err;
    EXPECT_TRUE(Holds(pending.out, "Voce con il numero 06 1234567 cancellata: Rossi Mario, Roma (RM).")) << pending.out;
    EXPECT_TRUE(Holds(pending.out, "rubricon-directory overwrite --db " + path)) << pending.out;
    // The entry is already out of reach for lookups, even while the reader holds back the
    // overwriting.
    EXPECT_FALSE(SqliteStore(path, SqliteDb::Mode::existing).FindConsentingByPhone("06 1234567"));

    // Closing the connection ends its transaction, and with it the obstacle to overwriting.
    reader.reset();
    const Outcome finished = RunDirectory({"overwrite", "--db", path});
    EXPECT_EQ(finished.status, 0) << finished.err;
    EXPECT_TRUE(Holds(finished.out, "sovrascritto anche nel file")) << finished.out;
    // Searches the raw bytes of the database and of its write-ahead log, because deleted text can
    // linger in either. The log may be absent once the connections are closed, hence the check
    // that it exists.
    for (const std::string& file : {path, path + "-wal"}) {
        if (FileExists(file)) {
            EXPECT_FALSE(Holds(rubricon::test::ReadWholeFile(file), "061234567")) << file;
        }
    }
}

TEST(CommandLineTest, DemoCreatesTheWholeDirectoryUnderItsName)
{
    ScopedTempFolder folder(false);
    const std::string db = folder.File("demo/directory.sqlite");
    const Outcome outcome = RunDirectory({"demo", "--db", db});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    // No file with the .partial suffix may remain beside the finished database.
    EXPECT_FALSE(FileExists(db + ".partial"));
    SqliteStore store(db, SqliteDb::Mode::existing);
    EXPECT_EQ(store.Count(), static_cast<std::int64_t>(kDemoEntries));
    // The given name is left empty, and the search still has to find at least one Rossi in Roma
    // among the demo entries.
    EXPECT_FALSE(store.FindByName({"Rossi", "", "Roma"}, 10).entries.empty());
}

TEST(CommandLineTest, DemoMakesAsManyEntriesAsAsked)
{
    ScopedTempFolder folder(false);
    const std::string db = folder.File("small.sqlite");
    const Outcome outcome = RunDirectory({"demo", "--entries", "300", "--db", db});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(Holds(outcome.out, "con 300 voci")) << outcome.out;
    // Counts the rows in the store too, so the number in the message is compared with what was
    // really written.
    EXPECT_EQ(SqliteStore(db, SqliteDb::Mode::existing).Count(), 300);
}

TEST(CommandLineTest, JoinedValuesAndDashDashAreUnderstood)
{
    ScopedTempFolder folder(false);
    const std::string db = folder.File("joined.sqlite");
    Outcome outcome = RunDirectory({"demo", "--entries=200", "--db=" + db});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(SqliteStore(db, SqliteDb::Mode::existing).Count(), 200);

    // After --, a text that starts with "-" is the command's argument.
    outcome = RunDirectory({"remove", "--db", db, "--", "--06 1234567"});
    // Status 1 and not 2 shows that the text got past the option parser and was looked up as a
    // number. The message repeats it as typed, dashes included.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_TRUE(Holds(outcome.err, "nessuna voce con il numero --06 1234567")) << outcome.err;
}

// Restores an environment variable at the end of the scope.
class ScopedEnvironment {
public:
    // A null value removes the variable for the scope instead of setting it. The name is kept as a
    // pointer, so it must outlive the object; the string literals used here do.
    ScopedEnvironment(const char* name, const char* value) : m_name(name)
    {
        // The old value is copied into a string, because the pointer from getenv may no longer be
        // valid after the setenv or unsetenv below.
        if (const char* previous = std::getenv(name)) {
            m_previous = previous;
        }
        value ? setenv(name, value, 1) : unsetenv(name);
    }
    ~ScopedEnvironment() { m_previous ? setenv(m_name, m_previous->c_str(), 1) : unsetenv(m_name); }

private:
    const char* m_name;
    // Empty means the variable was not set before, which differs from being set to an empty text:
    // the destructor unsets it in the first case and restores it in the second.
    std::optional<std::string> m_previous;
};

TEST(CommandLineTest, DefaultDatabaseIsInTheUsersDataFolder)
{
    // Stays in force for the whole test, while each block below sets XDG_DATA_HOME for itself and
    // puts it back before the next one starts.
    ScopedEnvironment home("HOME", "/home/anna");
    {
        // Both variables are set here, so the result shows that XDG_DATA_HOME wins over HOME.
        ScopedEnvironment data("XDG_DATA_HOME", "/data/anna");
        EXPECT_EQ(DefaultDatabasePath(), "/data/anna/rubricon/directory.sqlite");
    }
    {
        ScopedEnvironment data("XDG_DATA_HOME", nullptr);
        EXPECT_EQ(DefaultDatabasePath(), "/home/anna/.local/share/rubricon/directory.sqlite");
    }
    {
        // A relative XDG_DATA_HOME is invalid and ignored.
        ScopedEnvironment data("XDG_DATA_HOME", "relative");
        EXPECT_EQ(DefaultDatabasePath(), "/home/anna/.local/share/rubricon/directory.sqlite");
    }
}

} // namespace
} // namespace rubricon::directory::test
