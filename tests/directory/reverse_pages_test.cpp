#include "directory/service/reverse_pages.h"
#include "directory/service/service_text.h"
#include "directory/store/reverse_page_characters.h"

#include "directory_fixture.h"
#include "engine/pages/reply_file.h"
#include "engine/pages/reverse_page_reader.h"
#include "engine/text/cp1252.h"
#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace rubricon::directory::test {
namespace {

using rubricon::test::ScopedTempFolder;

// What the program's reverse lookup shows of the page the service sends for
// number: the page goes through the same file and reader as in the program.
Contact LookedUp(unsigned short port, const std::string& number, const ScopedTempFolder& folder)
{
    const RawReply page = Get(port, "/it/italy/Inverse.aspx?qPhone=06+" + number);
    EXPECT_EQ(page.status, 200u);
    const std::string path = folder.File("reply.htm");
    std::ofstream(path, std::ios::binary) << page.body;
    return ReadReversePage(TakeReplyFile(path), "http://elenco/it/italy/").contact;
}

Entry Listed(const std::string& number)
{
    return {"Rossi", "", "Via Roma", "12", "00184", "Roma", "RM", "Lazio", "06", number, true};
}

// Every character the page is said to carry comes back to the program as it
// was listed, and every character it is said to lose does not: in the name,
// the street, the house number and the town alike.
TEST(ReversePagesTest, EveryCharacterComesBackUnlessThePageSaysItCannotCarryIt)
{
    FixtureDatabase database;
    struct Placed {
        std::string character;
        std::string number;
        Entry entry;
    };
    std::vector<Placed> placed;
    {
        SqliteStore store(database.Path(), SqliteDb::Mode::existing);
        const std::unique_ptr<WriteBatch> batch = store.BeginWrites();
        for (int byte = 1; byte <= 0xFF; ++byte) {
            const std::string character = Cp1252ToUtf8(std::string(1, static_cast<char>(byte)));
            Entry entry = Listed("");
            entry.surname = "Bar " + character + "Da Mario" + character;
            entry.givenName = "e" + character + "figli";
            entry.street = "Via" + character + "Roma";
            entry.houseNumber = "12" + character + "A";
            entry.town = "Reggio" + character + "Emilia";
            entry.number = std::to_string(5000000 + byte);
            store.Put(entry);
            placed.push_back({character, entry.number, entry});
        }
        batch->Commit();
    }
    RunningService service(database.Path());
    const ScopedTempFolder folder(false);
    for (const Placed& p : placed) {
        SCOPED_TRACE("Windows-1252 byte " +
                     std::to_string(static_cast<unsigned char>(Utf8ToCp1252(p.character)->front())));
        const Contact shown = LookedUp(service.Port(), p.number, folder);
        const bool carried = ReversePageCannotCarry(p.character).empty();
        const bool streetCarried = ReversePageStreetCannotCarry(p.character).empty();
        EXPECT_EQ(shown.name == ToCp1252(p.entry.surname + " " + p.entry.givenName), carried) << shown.name;
        EXPECT_EQ(shown.town == ToCp1252(p.entry.town + " (RM)"), carried) << shown.town;
        EXPECT_EQ(shown.address == ToCp1252(p.entry.street + " " + p.entry.houseNumber), streetCarried)
            << shown.address;
        // A character lost anywhere must not shift what follows it.
        EXPECT_EQ(shown.cap, "00184");
    }
}

// The texts the lookup once showed mangled, and the lists the import names.
TEST(ReversePagesTest, QuotesAnglesAmpersandsAndCommasAsImported)
{
    FixtureDatabase database;
    Entry entry = Listed("5551234");
    entry.surname = "Caff\xC3\xA8 \"Da Mario\" & Figli -> Bar";
    entry.street = "Corso \"Italia\" & Vicolo > Stretto";
    entry.houseNumber = "3/A";
    entry.town = "Reggio, Emilia & dintorni";
    {
        SqliteStore store(database.Path(), SqliteDb::Mode::existing);
        store.Put(entry);
    }
    RunningService service(database.Path());
    const ScopedTempFolder folder(false);
    const Contact shown = LookedUp(service.Port(), entry.number, folder);
    EXPECT_EQ(shown.name, "Caff\xE8 \"Da Mario\" & Figli -> Bar");
    EXPECT_EQ(shown.address, "Corso \"Italia\" & Vicolo > Stretto 3/A");
    EXPECT_EQ(shown.cap, "00184");
    EXPECT_EQ(shown.town, "Reggio, Emilia & dintorni (RM)");

    EXPECT_EQ(ReversePageCannotCarry("Bar <Centrale>, \"Da Mario\" & C."), "<");
    EXPECT_EQ(ReversePageStreetCannotCarry("Via Roma, 12 <interno>, scala B"), ",<");
    EXPECT_EQ(ReversePageCannotCarry("\xC5\x81\xC3\xB3"
                                     "d\xC5\xBA"),
              "\xC5\x81\xC5\xBA")
        << "Windows-1252 has neither";
    EXPECT_EQ(ReversePageCannotCarry("a\xE0z"), "\xEF\xBF\xBD") << "a broken sequence is named as such";
    EXPECT_EQ(ReversePageCannotCarry("Citt\xC3\xA0 d'\xE2\x82\xAC\xC5\x93"), "");
}

} // namespace
} // namespace rubricon::directory::test
