#include "engine/lookup/lookup_engine.h"
#include "engine/pages/directory_reply_reader.h"
#include "engine/pages/reply_file.h"
#include "engine/platform/temp_files.h"
#include "engine/text/errors.h"
#include "fetch_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace rubricon {
namespace {

using test::FileExists;
using test::Reply;

const std::string kNoResult = "La ricerca non ha prodotto alcun risultato";
const std::string kOutOfService = "Il servizio non \xE8 al momento disponibile. Riprovare pi\xF9 tardi.";

// The name search over replies that the scripted server gives; the update check has run.
class DirectoryReplyReaderTest : public test::FetchFixture {
protected:
    void SetUp() override { engine.State().UpdateChecked = true; }

    // The failure's message, or empty when there is none.
    static std::string FailureText(const DirectoryList& list)
    {
        try {
            list.ThrowFailure();
        } catch (const Error& error) {
            return error.what();
        }
        return {};
    }

    // The engine says it is searching while it fetches and again while it reads; " Pronto" is the window's.
    const std::vector<std::string> kSearchCalls = {"status:  Ricerca in corso...", "exchange",
                                                   "status:  Ricerca in corso..."};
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

// The file's lines are joined before the reserved words are looked for; the list comes with the error.
TEST_F(DirectoryReplyReaderTest, ReplyFileIsJoinedListedThenReportedAndDeleted)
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
        server.Add(Reply(200, c.reply));

        const DirectoryList list = engine.NameSearch("Rossi", "", "Roma");

        EXPECT_EQ(list.text, c.listText);
        EXPECT_EQ(FailureText(list), c.error);
        EXPECT_EQ(window.calls, kSearchCalls);
        EXPECT_FALSE(FileExists(ReplyFilePath(temp.Path())));
    }
}

TEST_F(DirectoryReplyReaderTest, AReplyThatCannotBeReadGivesAnEmptyListAndItsIoError)
{
    struct Case {
        const char* name;
        bool folderInItsPlace;
    };
    const Case cases[] = {
        // A failed fetch leaves no reply file; the failed close replaces the open's error.
        {"missing reply", false},
        {"a folder in its place", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        window.calls.clear();
        if (c.folderInItsPlace) {
            std::filesystem::create_directory(ReplyFilePath(temp.Path()));
            server.Add(Reply(200, "A~~~~B"));
        } else {
            server.Add(Reply(500, "A~~~~B"));
        }

        const DirectoryList list = engine.NameSearch("Rossi", "", "Roma");

        EXPECT_EQ(list.text, "");
        try {
            list.ThrowFailure();
            ADD_FAILURE() << "no error";
        } catch (const IoError& error) {
            EXPECT_EQ(error.code(), 103);
            EXPECT_STREQ(error.what(), "I/O error 103");
        }
        EXPECT_EQ(window.calls, kSearchCalls);
        EXPECT_EQ(window.statusPanel, " Ricerca in corso...");
        std::filesystem::remove(ReplyFilePath(temp.Path()));
    }
}

// Opens as a regular file of ours, but reading its first page fails (EIO).
TEST(TakeReplyFile, AFailedReadIsFileAccessDenied)
{
    try {
        TakeReplyFile("/proc/self/mem");
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_STREQ(error.what(), "File access denied");
    }
}

} // namespace
} // namespace rubricon
