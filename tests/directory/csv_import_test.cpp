#include "directory/fill/csv_import.h"

#include "directory_fixture.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace rubricon::directory::test {
namespace {

using rubricon::test::ScopedTempFolder;

const std::string kHeader = std::string(kCsvHeader) + "\n";
// A valid entry. Many bad lines below are this one with a single field changed, so that the
// reported problem can only come from that field.
const std::string kGoodLine = "Rossi,Mario,Via Roma,12,00184,Roma,RM,Lazio,06,1234567,si\n";

// An import into a new, empty directory of the test's own.
class CsvImportTest : public ::testing::Test {
protected:
    // Imports into the fixture's store and lets ImportError pass to the caller. A second call in
    // the same test meets whatever the first one stored.
    ImportSummary Import(const std::string& text)
    {
        std::istringstream input(text);
        return ImportCsv(input, store);
    }

    // The problems the import reports; nothing may have been stored.
    std::string Problems(const std::string& text)
    {
        // Stays in place if the import unexpectedly succeeds, so the comparison in the test fails
        // with a readable text.
        std::string problems = "no error";
        try {
            Import(text);
        } catch (const ImportError& error) {
            problems = error.what();
        }
        // Holds only because the store starts empty, so Problems must not follow a successful
        // import in the same test.
        EXPECT_EQ(store.Count(), 0) << "a failed import stored entries";
        return problems;
    }

    // Must be declared before the store: members are destroyed in reverse order, so the database
    // is closed before its folder goes away.
    ScopedTempFolder folder {false};
    SqliteStore store {folder.File("directory.sqlite"), SqliteDb::Mode::create};
};

TEST_F(CsvImportTest, ReadsQuotedFieldsBomAndCrLf)
{
    // One text with many liberties: a byte order mark, CRLF line ends, a blank line, an empty
    // given name, spaces round the street, a lower-case province and an accented consent. In the
    // quoted surname a doubled quote stands for one, and the comma is text, so the field reads as
    // Bar "Sole", Caffè.
    const ImportSummary summary = Import("\xEF\xBB\xBF" + std::string(kCsvHeader) +
                                         "\r\n"
                                         "\"Bar \"\"Sole\"\", Caff\xC3\xA8\",, Via dell'Orto ,\"7/A\",30027,San "
                                         "Don\xC3\xA0 di Piave,ve,Veneto,0421,555123,S\xC3\xAC\r\n"
                                         "\r\n"
                                         "Rossi,Mario,Via Roma,12,00184,Roma,RM,Lazio,06,1234567,no\r\n");
    // Two entries from four lines after the header's line end: the blank line is neither an entry
    // nor an error.
    EXPECT_EQ(summary.added, 2u);
    const std::optional<Entry> bar = store.FindConsentingByPhone("0421 555123");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->surname, "Bar \"Sole\", Caff\xC3\xA8");
    EXPECT_EQ(bar->givenName, "");
    EXPECT_EQ(bar->street, "Via dell'Orto");
    EXPECT_EQ(bar->houseNumber, "7/A");
    EXPECT_EQ(bar->town, "San Don\xC3\xA0 di Piave");
    EXPECT_EQ(bar->province, "VE");
    EXPECT_EQ(bar->prefix + " " + bar->number, "0421 555123");
    // Stored, but not to be found by its number.
    EXPECT_FALSE(store.FindConsentingByPhone("06 1234567"));
    // The entry without consent is still found by name; its consent limits the search by number
    // alone.
    EXPECT_EQ(store.FindByName({"Rossi", "Mario", "Roma"}, 10).entries.size(), 1u);
}

TEST_F(CsvImportTest, NamesEveryBadLine)
{
    struct Case {
        const char* name;
        // A std::string, since the rows are put together from the header, the good line and
        // generated text.
        std::string text;
        const char* problem;
    };
    // Rows give the exact position where it matters. The number of nine digits breaks the 4 to 8
    // rule, and 101 letters go one past the limit of 100. A repeated number is reported at its
    // second line and points back to the first. A forbidden character is named once per field,
    // however often it occurs: "12,<14,<16" has two of each. In the last row the semicolon header
    // sets the separator, so a line with commas counts as a single column.
    const Case cases[] = {
        {"empty file", "", "riga 1: il file \xC3\xA8 vuoto"},
        {"wrong header", "surname,name\n" + kGoodLine, "riga 1: la prima riga deve essere l'intestazione"},
        {"missing column", kHeader + kGoodLine + "Rossi,Mario,Via Roma,12,00184,Roma,RM,Lazio,06,1234568\n",
         "riga 3: attese 11 colonne, trovate 10"},
        {"unclosed quote", kHeader + "\"Rossi,Mario,Via Roma,12,00184,Roma,RM,Lazio,06,1234567,si\n",
         "riga 2: virgolette non chiuse"},
        {"empty surname", kHeader + ",Mario,Via Roma,12,00184,Roma,RM,Lazio,06,1234567,si\n",
         "riga 2, colonna 1: il campo cognome \xC3\xA8 vuoto"},
        {"empty town", kHeader + "Rossi,Mario,Via Roma,12,00184,,RM,Lazio,06,1234567,si\n",
         "riga 2, colonna 6: il campo comune \xC3\xA8 vuoto"},
        {"short CAP", kHeader + "Rossi,Mario,Via Roma,12,0184,Roma,RM,Lazio,06,1234567,si\n",
         "riga 2, colonna 5: il CAP deve essere di 5 cifre"},
        {"province name", kHeader + "Rossi,Mario,Via Roma,12,00184,Roma,Roma,Lazio,06,1234567,si\n",
         "riga 2, colonna 7: la provincia deve essere una sigla di 2 lettere"},
        {"prefix with letters", kHeader + "Rossi,Mario,Via Roma,12,00184,Roma,RM,Lazio,O6,1234567,si\n",
         "riga 2, colonna 9: il prefisso deve essere di 2-4 cifre"},
        {"number too long", kHeader + "Rossi,Mario,Via Roma,12,00184,Roma,RM,Lazio,06,123456789,si\n",
         "riga 2, colonna 10: il numero deve essere di 4-8 cifre"},
        {"consent unclear", kHeader + "Rossi,Mario,Via Roma,12,00184,Roma,RM,Lazio,06,1234567,forse\n",
         "riga 2, colonna 11: consenso_inversa deve essere si o no"},
        {"character Windows-1252 lacks",
         kHeader + "\xC5\x81ukasz,Mario,Via Roma,12,00184,Roma,RM,Lazio,06,1234567,si\n",
         "riga 2, colonna 1: il campo cognome non \xC3\xA8 UTF-8 valido"},
        {"Latin-1 instead of UTF-8", kHeader + "Rossi,Niccol\xF2,Via Roma,12,00184,Roma,RM,Lazio,06,1234567,si\n",
         "riga 2, colonna 2: il campo nome non \xC3\xA8 UTF-8 valido"},
        {"record separator inside a field", kHeader + "Rossi~~~~,Mario,Via Roma,12,00184,Roma,RM,Lazio,06,1234567,si\n",
         "riga 2, colonna 1: il campo cognome contiene un carattere non ammesso"},
        {"control character", kHeader + "Rossi,Ma\trio,Via Roma,12,00184,Roma,RM,Lazio,06,1234567,si\n",
         "riga 2, colonna 2: il campo nome contiene un carattere non ammesso"},
        {"overlong field", kHeader + std::string(101, 'a') + ",Mario,Via Roma,12,00184,Roma,RM,Lazio,06,1234567,si\n",
         "riga 2, colonna 1: il campo cognome supera 100 caratteri"},
        {"number twice", kHeader + kGoodLine + "Bianchi,Anna,Via Po,1,00198,Roma,RM,Lazio,06,1234567,no\n",
         "riga 3, colonna 10: il numero 06 1234567 compare gi\xC3\xA0 alla riga 2"},
        {"C1 control character", kHeader + "Rossi,Mario,Via\xC2\x85Roma,12,00184,Roma,RM,Lazio,06,1234567,si\n",
         "riga 2, colonna 3: il campo indirizzo contiene un carattere non ammesso"},
        {"C1 control character at a position Windows-1252 leaves unused",
         kHeader + "Rossi,Ma\xC2\x81rio,Via Roma,12,00184,Roma,RM,Lazio,06,1234567,si\n",
         "riga 2, colonna 2: il campo nome contiene un carattere non ammesso"},
        {"angle bracket the page would not give back",
         kHeader + "<b>Rossi,Mario,Via Roma,12,00184,Roma,RM,Lazio,06,1234567,si\n",
         "riga 2, colonna 1: il campo cognome contiene \"<\", che la ricerca inversa"},
        {"comma in a street",
         kHeader + "Rossi,Mario,\"Via Roma, angolo Via Po\",12,00184,Roma,RM,Lazio,06,1234567,si\n",
         "riga 2, colonna 3: il campo indirizzo contiene \",\", che la ricerca inversa"},
        {"comma and angle bracket in a house number, each named",
         kHeader + "Rossi,Mario,Via Roma,\"12,<14,<16\",00184,Roma,RM,Lazio,06,1234567,si\n",
         "riga 2, colonna 4: il campo civico contiene \",\" \"<\", che"},
        {"semicolon header with comma lines",
         "cognome;nome;indirizzo;civico;cap;comune;provincia;regione;prefisso;numero;"
         "consenso_inversa\n" +
             kGoodLine,
         "riga 2: attese 11 colonne, trovate 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one store, and Problems checks after each that it is still empty.
        const std::string problems = Problems(c.text);
        EXPECT_NE(problems.find(c.problem), std::string::npos) << problems;
        EXPECT_NE(problems.find("Nessuna voce importata."), std::string::npos) << problems;
    }
}

TEST_F(CsvImportTest, ReadsTheSemicolonsOfAnItalianSpreadsheet)
{
    // The separator is taken from the header, which may also use capitals and spaces after the
    // semicolons. A semicolon inside quotes remains part of the surname.
    const ImportSummary summary = Import(
        "Cognome; Nome; Indirizzo; Civico; CAP; Comune; Provincia; Regione; Prefisso; Numero; Consenso_inversa\r\n"
        "\"Bar Sole; Caff\xC3\xA8\";;Via dell'Orto;7;30027;San Don\xC3\xA0 di Piave;VE;Veneto;0421;555123;si\r\n"
        "Rossi;Mario;Via Roma;12;00184;Roma;RM;Lazio;06;1234567;si\r\n");
    EXPECT_EQ(summary.added, 2u);
    const std::optional<Entry> bar = store.FindConsentingByPhone("0421 555123");
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->surname, "Bar Sole; Caff\xC3\xA8");
    EXPECT_EQ(bar->street, "Via dell'Orto");
    // ASSERT, because the next line reads a field of the result without checking it again.
    ASSERT_TRUE(store.FindConsentingByPhone("06 1234567"));
    EXPECT_EQ(store.FindConsentingByPhone("06 1234567")->town, "Roma");
}

TEST_F(CsvImportTest, ListsEveryProblemOfALineWithItsColumn)
{
    // Five fields are wrong: an empty surname, a CAP of four digits, a province written out, a
    // number of two digits and an unclear consent. The good line after it must not be stored
    // either.
    const std::string problems =
        Problems(kHeader + ",Mario,Via Roma,12,0018,Roma,Roma,Lazio,06,12,forse\n" + kGoodLine);
    const std::string expected =
        "riga 2, colonna 1: il campo cognome \xC3\xA8 vuoto\n"
        "riga 2, colonna 5: il CAP deve essere di 5 cifre\n"
        "riga 2, colonna 7: la provincia deve essere una sigla di 2 lettere\n"
        "riga 2, colonna 10: il numero deve essere di 4-8 cifre\n"
        "riga 2, colonna 11: consenso_inversa deve essere si o no\n"
        "Nessuna voce importata.";
    // Compares the whole text, which fixes the order by column, one problem to a line, and the
    // closing sentence without a final line break.
    EXPECT_EQ(problems, expected);
}

TEST_F(CsvImportTest, ListsSeveralProblemsAndCountsTheRest)
{
    std::string text = kHeader + kGoodLine;
    for (int line = 0; line < 25; ++line) {
        // The numbers run from 7100000 to 7100024, all different and of valid length, so the CAP
        // is the one problem on each line and no repeated number disturbs the count.
        text += "Rossi,Mario,Via Roma,12,bad,Roma,RM,Lazio,06,7" + std::to_string(100000 + line) + ",si\n";
    }
    const std::string problems = Problems(text);
    EXPECT_NE(problems.find("riga 3, colonna 5: il CAP"), std::string::npos);
    EXPECT_NE(problems.find("riga 22, colonna 5: il CAP"), std::string::npos);
    EXPECT_EQ(problems.find("riga 23:"), std::string::npos);
    EXPECT_NE(problems.find("... e altri 5 errori"), std::string::npos) << problems;
}

TEST(CsvImportIntoADirectoryTest, AddsAndReplacesInOneGo)
{
    FixtureDatabase database;
    SqliteStore store(database.Path(), SqliteDb::Mode::existing);
    // The fixture already has an entry with the number 06 1234567, so the first line replaces it,
    // while the second brings a new number.
    std::istringstream input(kHeader +
                             "Rossi,Mario,Via Appia,1,00178,Roma,RM,Lazio,06,1234567,si\n"
                             "Verdi,Giuseppe,Via Po,2,00198,Roma,RM,Lazio,06,5550001,si\n");
    const ImportSummary summary = ImportCsv(input, store);
    EXPECT_EQ(summary.added, 1u);
    EXPECT_EQ(summary.replaced, 1u);
    // A replacement leaves the count alone, so only the added entry raises it by one.
    EXPECT_EQ(store.Count(), static_cast<std::int64_t>(FixtureEntries().size() + 1));
    EXPECT_EQ(store.FindConsentingByPhone("061234567")->street, "Via Appia");
}

TEST(CsvImportIntoADirectoryTest, AFailedImportLeavesTheDirectoryAsItWas)
{
    FixtureDatabase database;
    SqliteStore store(database.Path(), SqliteDb::Mode::existing);
    // Taken before the import, to compare the full rows and not just their count: a replaced entry
    // would leave the count unchanged.
    const std::vector<std::string> before = EntryRows(database.Path());
    // The first two lines are valid and would replace one entry and add another. Only the last,
    // with its unclear consent, makes the import fail.
    std::istringstream input(kHeader +
                             "Rossi,Mario,Via Appia,1,00178,Roma,RM,Lazio,06,1234567,si\n"
                             "Verdi,Giuseppe,Via Po,2,00198,Roma,RM,Lazio,06,5550001,si\n"
                             "Bianchi,Anna,Via Po,3,00198,Roma,RM,Lazio,06,5550002,forse\n");
    EXPECT_THROW(ImportCsv(input, store), ImportError);
    EXPECT_EQ(EntryRows(database.Path()), before);
    // The failed import left no lines behind for the next one to trip over.
    std::istringstream again(kHeader + "Verdi,Giuseppe,Via Po,2,00198,Roma,RM,Lazio,06,5550001,si\n");
    // The Verdi entry was also in the refused text. Counting it as added shows that it was neither
    // stored then nor remembered as a number already seen.
    EXPECT_EQ(ImportCsv(again, store).added, 1u);
}

} // namespace
} // namespace rubricon::directory::test
