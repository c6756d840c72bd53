/*
 * Drives CheckForUpdates and watches it from outside: the requests at the scripted server, the
 * messages and opened addresses in the fake window, and the file upd.tmp. The published text goes
 * into that file, is read with its lines joined and compared with the program's own version; a
 * text that is neither empty nor equal is announced, and then the download page is opened.
 * UpdateChecked, in the engine's state, ties the two ways of checking together: either sets it,
 * and the automatic one runs only while it is false.
 */
#include "engine/text/errors.h"

#include "fetch_fixture.h"
#include "product_version.h"

#include <gtest/gtest.h>

namespace rubricon {
namespace {

using test::FileExists;
using test::Reply;
using test::WriteWholeFile;

constexpr const char* kNewVersion =
    "E' disponibile per il download una nuova versione di Rubricon.\r\n"
    "Per assicurare un corretto funzionamento dell'applicazione si consiglia di aggiornare.";
constexpr const char* kNothingNew = "Non sono disponibili aggiornamenti.";

// This test executable carries the version record of the build configuration, like the program.
class UpdateCheck : public test::FetchFixture {
protected:
    std::string DownloadPage() const { return "http://" + server.HostPort() + "/downloads.php"; }
};

TEST_F(UpdateCheck, ComparesThePublishedTextWithTheOwnVersion)
{
    struct Case {
        const char* name;
        std::string published;
        bool announced;
    };
    const std::string version = kVersionText;
    const Case cases[] = {
        {"same version with CR LF", version + "\r\n", false},
        {"newer version", test::NextVersion(), true},
        {"older version is news too", "0.0.0.0", true},
        {"trailing blank makes it differ", version + " ", true},
        {"lines are joined", version.substr(0, 4) + "\r\n" + version.substr(4) + "\r\n", false},
        {"empty text is nothing new", "", false},
        {"letter case counts", version + "a", true},
    };
    for (const bool manual : {true, false}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (manual ? ", on demand" : ", automatic"));
            // Engine and window serve all 14 rounds, so the recordings are emptied, and the flag
            // is cleared because an automatic check would otherwise not run after the first round.
            window.information.clear();
            window.openedAddresses.clear();
            engine.State().UpdateChecked = false;
            server.Add(Reply(200, c.published));

            engine.CheckForUpdates(manual);

            EXPECT_TRUE(engine.State().UpdateChecked);
            // The server's list grows from round to round, so the latest request is the one to
            // look at.
            EXPECT_EQ(server.Requests().back(), ExpectedRequest("/lastver.txt"));
            if (c.announced) {
                EXPECT_EQ(window.information, std::vector<std::string> {kNewVersion});
                EXPECT_EQ(window.openedAddresses, std::vector<std::string> {DownloadPage()});
            } else {
                // With nothing new, a check on demand says so and an automatic one stays silent.
                EXPECT_EQ(window.information,
                          manual ? std::vector<std::string> {kNothingNew} : std::vector<std::string> {});
                EXPECT_TRUE(window.openedAddresses.empty());
            }
            EXPECT_FALSE(FileExists(temp.File("upd.tmp")));
        }
    }
}

TEST_F(UpdateCheck, TheMessageComesBeforeTheDownloadPage)
{
    server.Add(Reply(200, "3.0.0.0"));
    engine.CheckForUpdates(true);
    // The window logs its events in one list, which shows the order of message and page; the
    // separate lists could not.
    EXPECT_EQ(window.calls,
              (std::vector<std::string> {"status:  Ricerca in corso...", "exchange",
                                         std::string("information: ") + kNewVersion, "open: " + DownloadPage()}));
}

TEST_F(UpdateCheck, AutomaticCheckRunsOnceButTheButtonEveryTime)
{
    // One reply for two automatic checks: the second has to return without asking the server.
    server.Add(Reply(200, kVersionText));
    engine.CheckForUpdates(false);
    engine.CheckForUpdates(false);
    EXPECT_EQ(server.Requests().size(), 1u);

    server.Add(Reply(200, kVersionText));
    server.Add(Reply(200, kVersionText));
    engine.CheckForUpdates(true);
    engine.CheckForUpdates(true);
    EXPECT_EQ(server.Requests().size(), 3u);
    // Two messages after three checks that found nothing, since the automatic one says nothing.
    EXPECT_EQ(window.information, (std::vector<std::string> {kNothingNew, kNothingNew}));
    // The check writes nothing of its own to the status panel.
    EXPECT_EQ(window.statusPanel, " Ricerca in corso...");
}

TEST_F(UpdateCheck, ACheckOnDemandFirstMeansNoAutomaticCheckLater)
{
    server.Add(Reply(200, kVersionText));
    server.Add(Reply(200, "page"));
    engine.CheckForUpdates(true);
    // On an engine that had not checked yet, this fetch could bring the automatic check with it;
    // the exact list below leaves no room for a second request for lastver.txt.
    EXPECT_TRUE(engine.FetchPage(UrlOf("/page"), temp.File("reply")));
    EXPECT_EQ(server.Requests(),
              (std::vector<std::string> {ExpectedRequest("/lastver.txt"), ExpectedRequest("/page")}));
}

TEST_F(UpdateCheck, AnUnreachableServiceIsFileNotFoundAndLeavesNoFile)
{
    // The failed fetch leaves no upd.tmp, so the error is that of opening an absent file, code 2,
    // and not the server's status 500.
    server.Add(Reply(500, "down"));
    try {
        engine.CheckForUpdates(true);
        ADD_FAILURE() << "no error";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), 2);
        EXPECT_EQ(ErrorBoxText(error.what()), "File not found.");
    }
    EXPECT_TRUE(window.information.empty());
    EXPECT_FALSE(FileExists(temp.File("upd.tmp")));
    // A failed check counts as done, so no automatic one follows it.
    EXPECT_TRUE(engine.State().UpdateChecked);
}

TEST_F(UpdateCheck, AFileLeftByAnEarlierRunIsReadWhenTheFetchFails)
{
    // The 404 leaves this file in place, and the check then reads it as if it had just been
    // fetched. It holds the own version, hence the message that nothing is new, and it is removed
    // afterwards like a fetched one.
    WriteWholeFile(temp.File("upd.tmp"), kVersionText);
    server.Add(Reply(404));
    engine.CheckForUpdates(true);
    EXPECT_EQ(window.information, std::vector<std::string> {kNothingNew});
    EXPECT_FALSE(FileExists(temp.File("upd.tmp")));
}

} // namespace
} // namespace rubricon
