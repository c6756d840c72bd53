/*
 * Runs the lookup engine against a live directory service over loopback HTTP, so that the update
 * check and the fetching of search replies are tested through both sides at once. Each test starts
 * its own service on its own fixture database, calls the engine, then compares what the fake
 * window recorded or what the reply file holds. The version the service publishes comes in through
 * the fixture's constructor, and a derived fixture changes it to make the update check find
 * something.
 */
#include "directory_fixture.h"

#include "engine/build_config.h"
#include "engine/lookup/lookup_engine.h"
#include "fake_window.h"
#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rubricon::directory::test {
namespace {

using rubricon::test::FakeWindow;
using rubricon::test::ReadWholeFile;
using rubricon::test::ScopedTempFolder;

// The engine, with a temporary folder of its own, asking the real service on 127.0.0.1
// for both of its services, as run.sh sets it up.
class EngineEndToEndTest : public ::testing::Test {
protected:
    explicit EngineEndToEndTest(const std::string& latestVersion = kVersionText)
        : service(database.Path(), latestVersion)
    {
    }

    std::string Host() const { return "127.0.0.1:" + std::to_string(service.Port()); }

    ScopedTempFolder temp {false};
    FixtureDatabase database;
    RunningService service;
    FakeWindow window;
    // Members are built top down: the service needs the database's path, and Host() needs the port
    // of a service already running. Keep this one last.
    LookupEngine engine {window, Hosts {Host(), Host()}, temp.Path()};
};

TEST_F(EngineEndToEndTest, UpdateCheckFindsNothingNewWhenTheServicePublishesOurVersion)
{
    engine.CheckForUpdates(true);
    EXPECT_EQ(window.information, std::vector<std::string> {"Non sono disponibili aggiornamenti."});
    EXPECT_TRUE(window.openedAddresses.empty());
}

class EngineNewVersionTest : public EngineEndToEndTest {
protected:
    EngineNewVersionTest() : EngineEndToEndTest("2.0.2.0") {}
};

TEST_F(EngineNewVersionTest, UpdateCheckAnnouncesAPublishedVersionAndOpensTheDownloadPage)
{
    engine.CheckForUpdates(true);
    ASSERT_EQ(window.information.size(), 1u);
    // rfind with position 0 tests only how the message starts; what follows is free to change.
    EXPECT_EQ(window.information[0].rfind("E' disponibile per il download una nuova versione di Rubricon.", 0), 0u);
    ASSERT_EQ(window.openedAddresses, std::vector<std::string> {"http://" + Host() + "/downloads.php"});
    const RawReply page = Get(service.Port(), "/downloads.php");
    EXPECT_EQ(page.status, 200u);
    EXPECT_NE(page.body.find("Rubricon 2.0.2.0"), std::string::npos);
}

TEST_F(EngineEndToEndTest, FetcherGetsTheRepliesOfTheSearchUrlsAsTheProgramBuildsThem)
{
    struct Case {
        const char* name;
        std::string target;
        std::string reply;
    };
    // Accented bytes travel raw in Windows-1252 both ways, and a plus stands for a blank. The
    // ampersand must be %26, since a bare one would end the cognome value.
    const Case cases[] = {
        {"by name, place with blanks and a raw accented byte",
         "/api/api.php?s=1&cognome=DAmico&nome=&dove=+San+Don\xE0+di+Piave+",
         "D'Amico Niccol\xF2 - Via dell'Orto 7 - 30027 San Don\xE0 di Piave (VE) - 0421 555123"},
        {"by address", "/api/api.php?s=2&dove=Roma&indirizzo=Via+Roma&nc=12",
         "Rossi Mario - Via Roma 12 - 00184 Roma (RM) - 06 1234567"},
        {"ampersand the program encodes", "/api/api.php?s=1&cognome=Caff\xE8+Nero+%26+C.&nome=&dove=Bolzano",
         "Caff\xE8 Nero & C. - Piazza Walther 2 - 39100 Bolzano/Bozen (BZ) - 0471 112233"},
        {"no result", "/api/api.php?s=1&cognome=Nessuno&nome=&dove=Roma", "NORES"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one file, so each fetch must replace what the last one left: NORES after
        // a longer reply must stand alone.
        const std::string path = temp.File("reply.tmp");
        ASSERT_TRUE(engine.FetchPage("http://" + Host() + c.target, path));
        EXPECT_EQ(ReadWholeFile(path), c.reply);
    }
    // The first fetch ran the automatic check, which found nothing to say.
    EXPECT_TRUE(window.information.empty());
}

} // namespace
} // namespace rubricon::directory::test
