/*
 * Checks how the reverse lookup turns a result page into a contact, at two levels. The
 * ReadReversePage tests pass page text straight to the parser and pin down how it cuts by markers
 * and fixed offsets. The fixture tests queue a reply on the scripted server, run
 * engine.ReverseLookup and compare the returned contact, the engine state, the calls the window
 * saw and the reply file on disk. A derived fixture first makes one good lookup, so that a second,
 * failing one can show that the earlier contact stays.
 */
#include "engine/lookup/lookup_engine.h"
#include "engine/pages/reverse_page_reader.h"
#include "engine/platform/temp_files.h"
#include "engine/text/errors.h"
#include "engine/text/text_rules.h"
#include "fetch_fixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace rubricon {
namespace {

using test::FileExists;
using test::ReadWholeFile;
using test::Reply;

// 57 characters long. The name starts 57 places after the marker's position, counted from 1; a
// marker that is not found counts as position 0, which puts the start at position 57 of the page.
const std::string kNameMarker = "<div class=\"result-item\"><div class=\"result-head\"><h3>1. ";
const std::string kNameEnd = "<!--Rank=";
// 41 characters long, under the same rule: if it is not found, the address text starts at position
// 41 of the page.
const std::string kAddressMarker = "<div class=\"result-box-col\"><div><strong>";
const std::string kAddressEnd = "\" class=\"result-link-map\"";
const std::string kTownEnd = "</strong></div>";
// Only the first 17 of its 25 characters, up to the opening quote, are skipped, so map.aspx stays
// at the head of the link.
const std::string kMapMarker = "<ul><li><a href=\"map.aspx";
// Base for the tests that call the parser directly; the engine tests get theirs from the scripted
// server through MapBase.
const std::string kMapBase = "http://reverse.test/it/italy/";

std::string Fixture(const char* name)
{
    return ReadWholeFile(std::string(RUBRICON_FIXTURES_DIR) + "/" + name);
}

// The reverse lookup over pages that the scripted server gives; the update check has run.
class ReverseLookupTest : public test::FetchFixture {
protected:
    void SetUp() override { engine.State().UpdateChecked = true; }

    // The reply has to be queued before the lookup, which fetches it within the call. The defaults
    // give the phone 0511234567, which comes from these arguments and not from the page.
    ReversePage Read(const std::string& page, const std::string& prefix = "051", const std::string& number = "1234567")
    {
        server.Add(Reply(200, page));
        return engine.ReverseLookup(prefix, number);
    }

    std::string MapBase() const { return UrlOf("/it/italy/"); }

    // Name, street, postal code and town must agree in the engine state and in the returned
    // contact. The map link is checked on the contact alone, and the phone is left to the tests.
    void ExpectContact(const Contact& contact, const std::string& name, const std::string& street,
                       const std::string& cap, const std::string& town, const std::string& link)
    {
        const LookupState& state = engine.State();
        EXPECT_EQ(state.ContactName, name);
        EXPECT_EQ(state.ContactAddress, street);
        EXPECT_EQ(state.ContactCAP, cap);
        EXPECT_EQ(state.ContactTown, town);
        EXPECT_EQ(contact.name, name);
        EXPECT_EQ(contact.address, street);
        EXPECT_EQ(contact.cap, cap);
        EXPECT_EQ(contact.town, town);
        EXPECT_EQ(contact.mapLink, link);
    }

    // The engine only says it is searching; the window says " Pronto" once it has shown the card.
    const std::vector<std::string> kFetchCalls = {"status:  Ricerca in corso...", "exchange"};
};

TEST_F(ReverseLookupTest, WorkedExampleGivesTheContactAndDeletesReply)
{
    const ReversePage read = Read(Fixture("reverse_lookup_worked_example.html"));

    ExpectContact(read.contact, "Pasticceria Aurora", "Via delle Rose 12", "40121", "Bologna (BO)",
                  MapBase() + "map.aspx?id=42&z=15");
    EXPECT_EQ(read.contact.phone, "0511234567");
    EXPECT_EQ(engine.State().ContactPhone, "0511234567");
    EXPECT_TRUE(read.hadResult);
    // Comparing the whole list also shows that there was one exchange and no further status after
    // the search began.
    EXPECT_EQ(window.calls, kFetchCalls);
    // The downloaded page must not stay on disk once the lookup is over.
    EXPECT_FALSE(FileExists(ReplyFilePath(temp.Path())));
}

TEST_F(ReverseLookupTest, LineEndsOfThePageDoNotMatter)
{
    const std::string example = Fixture("reverse_lookup_worked_example.html");
    const std::string oneLine = ReplaceAll(example, "\r\n", "");
    struct Case {
        const char* name;
        std::string page;
    };
    // Each variant must give the same contact as the CRLF fixture. In the last one the markers
    // themselves are split after their quotes, so they match only if line ends are removed before
    // the search.
    const Case cases[] = {
        {"LF line ends", ReplaceAll(example, "\r\n", "\n")},
        {"one line", oneLine},
        {"a line end after every double quote, inside markers", ReplaceAll(oneLine, "\"", "\"\r\n")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ReversePage read = Read(c.page);
        ExpectContact(read.contact, "Pasticceria Aurora", "Via delle Rose 12", "40121", "Bologna (BO)",
                      MapBase() + "map.aspx?id=42&z=15");
    }
}

TEST_F(ReverseLookupTest, FullPageInTheSiteLayoutGivesTheFirstResult)
{
    const ReversePage read = Read(Fixture("reverse_lookup_full_page.html"));

    // The name keeps its entity; the map query loses it.
    ExpectContact(read.contact, "Bianchi &amp; Figli S.n.c.", "Corso della Repubblica 117", "47121", "Forl\xEC (FC)",
                  MapBase() + "map.aspx?qAddress=Corso+della+Repubblica+117&qZip=47121&qCity=Forl%ec");
    EXPECT_TRUE(read.hadResult);
}

TEST_F(ReverseLookupTest, APageWithNeitherMarkerIsAnEmptyContactWithoutResult)
{
    // A page without markers raises no error. The cut values are empty, the link is the bare base
    // and the phone still comes from the arguments, so hadResult is what tells the caller that
    // nothing was found.
    const ReversePage read = Read("<html><body>Pagina</body></html>");
    ExpectContact(read.contact, "", "", "", "", MapBase());
    EXPECT_EQ(read.contact.phone, "0511234567");
    EXPECT_FALSE(read.hadResult);
}

// Missing and misplaced markers are never errors: the fixed cuts give empty or shifted values.
TEST(ReadReversePage, MarkerEdgeCases)
{
    // With the comma at position c of the address text, counted from 1, the street ends before c,
    // the postal code is the five characters from c + 2, and the town runs from c + 8 to the town
    // end marker. So 12, Bologna gives the postal code Bolog and the town a. The field mapTail is
    // what follows the base in the link.
    struct Case {
        const char* name;
        std::string page;
        std::string contactName, street, cap, town, mapTail;
    };
    const std::string nameBlock = kNameMarker + "Rossi Mario" + kNameEnd + "1-->";
    // Without a comma c is 0: in Via Roma 40121 Bologna the postal code is characters 2 to 6, ia
    // Ro, the town starts at 8 with a 40121, and the link, lacking its marker, starts at 17 with
    // ologna. With two blanks after the comma the five characters are a blank and 4012, and the
    // blank is trimmed; the name, in contrast, keeps its blanks. The first end marker in the page
    // counts, so one standing before its start marker gives an empty value.
    const Case cases[] = {
        {"empty page", "", "", "", "", "", ""},
        {"no markers at all", "<html><body>Pagina</body></html>", "", "", "", "", ""},
        {"name marker absent: positions 57 to the end marker", std::string(56, '-') + "NAME" + kNameEnd, "NAME", "", "",
         "", ""},
        {"name marker absent, end marker before 57", "abc" + kNameEnd + std::string(60, '-'), "", "", "", "", ""},
        {"name end marker absent", kNameMarker + "Rossi Mario</h3>", "", "", "", "", ""},
        {"name end marker before the name marker", kNameEnd + "0-->" + nameBlock, "", "", "", "", ""},
        {"markup, blanks and entity stay in the name", kNameMarker + " Rossi &amp; C. </b> " + kNameEnd,
         " Rossi &amp; C. </b> ", "", "", "", ""},
        {"no comma", kAddressMarker + "Via Roma 40121 Bologna" + kTownEnd + kAddressEnd, "", "", "ia Ro",
         "a 40121 Bologna", "ologna" + kTownEnd},
        {"no postal code",
         kAddressMarker + "Via delle Rose 12, Bologna" + kTownEnd + kMapMarker + "?id=1" + kAddressEnd, "",
         "Via delle Rose 12", "Bolog", "a", "map.aspx?id=1"},
        {"two blanks after comma and postal code",
         kAddressMarker + "Via delle Rose 12,  40121  Bologna" + kTownEnd + kMapMarker + "?id=1" + kAddressEnd, "",
         "Via delle Rose 12", "4012", "Bologna", "map.aspx?id=1"},
        {"town end marker absent", kAddressMarker + "Via Roma 1, 00184 Roma" + kMapMarker + "?id=1" + kAddressEnd, "",
         "Via Roma 1", "00184", "", "map.aspx?id=1"},
        {"map marker absent: from the 17th character",
         kAddressMarker + "Via Roma 1, 00184 Roma" + kTownEnd + kAddressEnd, "", "Via Roma 1", "00184", "Roma",
         "4 Roma" + kTownEnd},
        {"map marker absent, address text under 17 characters", kAddressMarker + "Roma, 1" + kAddressEnd, "", "Roma",
         "1", "", ""},
        {"address end marker absent", nameBlock + kAddressMarker + "Via Roma 1, 00184 Roma" + kTownEnd, "Rossi Mario",
         "", "", "", ""},
        {"address end marker before the address marker",
         kAddressEnd + kAddressMarker + "Via Roma 1, 00184 Roma" + kTownEnd + kAddressEnd, "", "", "", "", ""},
        {"address marker absent: positions 41 to the end marker",
         std::string(40, '-') + "Via Roma 1, 00184 Roma" + kTownEnd + kMapMarker + "?id=7" + kAddressEnd, "",
         "Via Roma 1", "00184", "Roma", "map.aspx?id=7"},
        {"address marker absent, end marker before 41", "x" + kAddressEnd + std::string(60, '-'), "", "", "", "", ""},
        {"&amp; in the street and the map query; other entities stay",
         kAddressMarker + "Piazza Re &amp; Regina 1, 00184 Roma" + kTownEnd + kMapMarker +
             "?a=&quot;1&quot;&amp;b=2&amp;amp;" + kAddressEnd,
         "", "Piazza Re & Regina 1", "00184", "Roma", "map.aspx?a=&quot;1&quot;&b=2&amp;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Contact contact = ReadReversePage(c.page, kMapBase).contact;
        EXPECT_EQ(contact.name, c.contactName);
        EXPECT_EQ(contact.address, c.street);
        EXPECT_EQ(contact.cap, c.cap);
        EXPECT_EQ(contact.town, c.town);
        // An empty mapTail expects the bare base. In the last case the doubly encoded ampersand
        // loses one level only, so the replacement does not run over its own result.
        EXPECT_EQ(contact.mapLink, kMapBase + c.mapTail);
        // The parser is not told the number; the engine fills in the phone from the lookup's
        // arguments.
        EXPECT_EQ(contact.phone, "");
    }
}

// Only a marker makes a result: cut values alone may come from anywhere in the page.
TEST(ReadReversePage, ResultOnlyWithTheNameOrTheAddressMarker)
{
    struct Case {
        const char* name;
        std::string page;
        bool hadResult;
    };
    // One complete start marker is enough, even with no end marker and nothing to cut. The
    // shortened variant lacks only the final blank of the name marker and no longer counts.
    const Case cases[] = {
        {"empty page", "", false},
        {"no markers at all", "<html><body>Pagina</body></html>", false},
        {"a name cut without its marker", std::string(56, '-') + "NAME" + kNameEnd, false},
        {"an address cut without its marker", std::string(40, '-') + "Via Roma 1, 00184 Roma" + kTownEnd + kAddressEnd,
         false},
        {"name marker alone", kNameMarker, true},
        {"address marker alone", "x" + kAddressMarker, true},
        {"the name marker cut short", kNameMarker.substr(0, kNameMarker.size() - 1), false},
        {"worked example", Fixture("reverse_lookup_worked_example.html"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadReversePage(c.page, kMapBase).hadResult, c.hadResult);
    }
}

TEST(ReadReversePage, NoResultPhraseAnywhereIsTheNotListedError)
{
    // The phrase outranks a result: it counts after a page that has one and even inside the name.
    const std::string pages[] = {
        "Non ci sono risultati",
        Fixture("reverse_lookup_full_page.html") + "<p>Non ci sono risultati</p>",
        kNameMarker + "Non ci sono risultati" + kNameEnd,
    };
    for (const auto& page : pages) {
        try {
            ReadReversePage(page, kMapBase);
            // Records the failure and goes on to the next page, where FAIL would leave the test.
            // The message shows at most 80 characters of the page.
            ADD_FAILURE() << "no error for " << page.substr(0, 80);
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), "Numero telefonico non presente in elenco oppure non valido");
        }
    }
    // The phrase split by a line end only counts once the lines are joined.
    EXPECT_NO_THROW(ReadReversePage("Non ci sono\nrisultati", kMapBase));
}

TEST_F(ReverseLookupTest, PhoneIsPrefixAndNumberAsTyped)
{
    // Blanks and the tab stay in the phone, although ReverseLookupUrl trims the ends of both parts
    // for its query.
    const ReversePage read = Read(Fixture("reverse_lookup_worked_example.html"), " 051 ", "123 4567\t");
    EXPECT_EQ(engine.State().ContactPhone, " 051 123 4567\t");
    EXPECT_EQ(read.contact.phone, " 051 123 4567\t");
}

// Starts each test from a good lookup of the worked example, whose contact a later failure must
// leave alone.
class ReverseLookupKeepsEarlierContact : public ReverseLookupTest {
protected:
    void SetUp() override
    {
        // Has to come first, since it marks the update check as done before the lookup below uses
        // the engine.
        ReverseLookupTest::SetUp();
        Read(Fixture("reverse_lookup_worked_example.html"));
        // Drops the calls of the first lookup, so that ExpectNothingChanged sees only those of the
        // second.
        window.calls.clear();
    }

    // To be called after a failed second lookup. The contact must be the first one's, while the
    // calls must show that the second lookup did fetch; the panel still shows the search text,
    // because the engine reports the failure by its exception and not by a status.
    void ExpectNothingChanged()
    {
        const LookupState& state = engine.State();
        EXPECT_EQ(state.ContactName, "Pasticceria Aurora");
        EXPECT_EQ(state.ContactAddress, "Via delle Rose 12");
        EXPECT_EQ(state.ContactCAP, "40121");
        EXPECT_EQ(state.ContactTown, "Bologna (BO)");
        EXPECT_EQ(state.ContactPhone, "0511234567");
        EXPECT_EQ(window.calls, kFetchCalls);
        EXPECT_EQ(window.statusPanel, " Ricerca in corso...");
    }
};

TEST_F(ReverseLookupKeepsEarlierContact, NoResultPhraseAnywhereEndsWithItsErrorAndDeletesReply)
{
    const std::string page = Fixture("reverse_lookup_full_page.html") + "<p>Non ci sono risultati</p>";
    try {
        // The other prefix would make the phone 021234567, so a phone stored before the page has
        // been accepted would show up as a change.
        Read(page, "02");
        FAIL() << "no error";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Numero telefonico non presente in elenco oppure non valido");
    }
    ExpectNothingChanged();
    // The reply file has to go on the error path as well.
    EXPECT_FALSE(FileExists(ReplyFilePath(temp.Path())));
}

TEST_F(ReverseLookupKeepsEarlierContact, AFailedFetchEndsWithIoError103)
{
    // The body holds the no-result phrase, so getting IoError and not the not-listed message shows
    // that the body of a failed fetch is not read as a page.
    server.Add(Reply(404, "Non ci sono risultati"));
    try {
        engine.ReverseLookup("051", "1234567");
        FAIL() << "no error";
    } catch (const IoError& error) {
        EXPECT_EQ(error.code(), 103);
        EXPECT_STREQ(error.what(), "I/O error 103");
    }
    ExpectNothingChanged();
}

} // namespace
} // namespace rubricon
