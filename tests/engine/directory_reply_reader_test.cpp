#include "engine/errors.h"
#include "engine/lookup_engine.h"
#include "engine/readers.h"
#include "engine/temp_files.h"
#include "fake_window.h"
#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace rubricon {
namespace {

using test::FakeWindow;
using test::FileExists;
using test::ScopedTempFolder;
using test::WriteWholeFile;

const std::string kNoResult = "La ricerca non ha prodotto alcun risultato";
const std::string kOutOfService = "Il servizio non \xE8 al momento disponibile. Riprovare pi\xF9 tardi.";

// The reader never fetches; each test writes the reply file itself.
class DirectoryReplyReaderTest : public ::testing::Test {
protected:
    ScopedTempFolder temp {false};
    FakeWindow window;
    LookupEngine engine {window, Hosts {"reverse.test", "directory.test"}, temp.Path()};
};

TEST(ReadDirectoryReply, RepliesBecomeListTextAndReservedWordsErrors)
{
    struct Case {
        const char* name;
        std::string reply;
        std::string listText;
        std::string error; // empty: no error
    };
    const Case cases[] = {
        {"three records", "A~~~~B~~~~C", "A\r\nB\r\nC", ""},
        {"separator at the end", "A~~~~B~~~~", "A\r\nB\r\n", ""},
        {"five tildes", "A~~~~~B", "A\r\n~B", ""},
        {"eight tildes", "A~~~~~~~~B", "A\r\n\r\nB", ""},
        {"empty reply", "", "", ""},
        {"bytes above 127 unchanged", "Caff\xE8 Nazionale~~~~Forl\xEC", "Caff\xE8 Nazionale\r\nForl\xEC", ""},
        {"NORES", "NORES", "NORES", kNoResult},
        {"lower case nores is a record", "nores", "nores", ""},
        {"NORES with a blank before", " NORES", " NORES", ""},
        {"NORES with a blank after", "NORES ", "NORES ", ""},
        {"NORES with a separator", "NORES~~~~", "NORES\r\n", ""},
        {"OOO", "OOO", "OOO", kOutOfService},
        {"OOO among records", "OOO~~~~A", "OOO\r\nA", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DirectoryReply read = ReadDirectoryReply(c.reply);
        EXPECT_EQ(read.listText, c.listText);
        EXPECT_EQ(read.failure.value_or(""), c.error);
    }
}

// The file's lines are joined before the reserved words are looked for; the list comes before the error.
TEST_F(DirectoryReplyReaderTest, ReplyFileIsJoinedShownThenReportedAndDeleted)
{
    struct Case {
        const char* name;
        std::string reply;
        std::string listText;
        std::string error; // empty: no error
    };
    const Case cases[] = {
        {"three records", "A~~~~B~~~~C", "A\r\nB\r\nC", ""},
        {"two lines without separator run together", "Bar Centrale\r\nVia Roma 1\r\n", "Bar CentraleVia Roma 1", ""},
        {"NORES", "NORES", "NORES", kNoResult},
        {"NORES with a line end", "NORES\r\n", "NORES", kNoResult},
        {"NORES over two lines", "NO\nRES", "NORES", kNoResult},
        {"OOO with a line end", "OOO\n", "OOO", kOutOfService},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.calls.clear();
        WriteWholeFile(ReplyFilePath(temp.Path()), c.reply);

        std::string error;
        try {
            engine.ParseHTML2(ReplyFilePath(temp.Path()));
        } catch (const Error& e) {
            error = e.what();
        }

        EXPECT_EQ(error, c.error);
        EXPECT_EQ(window.listText, c.listText);
        std::vector<std::string> expected = {"status:  Ricerca in corso...", "list: " + c.listText, "show list"};
        if (c.error.empty())
            expected.push_back("status:  Pronto");
        EXPECT_EQ(window.calls, expected);
        EXPECT_FALSE(FileExists(ReplyFilePath(temp.Path())));
    }
}

TEST_F(DirectoryReplyReaderTest, FailedOpenOrReadEmptiesTheListBeforeShowingIt)
{
    struct Case {
        const char* name;
        std::string path;
        std::string error;
    };
    std::filesystem::create_directory(temp.File("a folder"));
    const Case cases[] = {
        // A failed fetch leaves no reply file; the failed close replaces the open's error.
        {"missing reply", ReplyFilePath(temp.Path()), "I/O error 103"},
        {"a folder in its place", temp.File("a folder"), "I/O error 103"},
        // Opens as a regular file of ours, but reading its first page fails (EIO).
        {"reading fails", "/proc/self/mem", "File access denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.calls.clear();
        window.listText = "Rossi Mario - Via Roma 1";
        try {
            engine.ParseHTML2(c.path);
            ADD_FAILURE() << "no error";
        } catch (const IoError& error) {
            EXPECT_STREQ(error.what(), c.error.c_str());
        }
        EXPECT_EQ(window.listText, "");
        const std::vector<std::string> expected = {"status:  Ricerca in corso...", "list: ", "show list"};
        EXPECT_EQ(window.calls, expected);
        EXPECT_EQ(window.statusPanel, " Ricerca in corso...");
    }
}

} // namespace
} // namespace rubricon
