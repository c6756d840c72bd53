/*
 * Checks the generated demo directory from three sides: two databases made with the same count
 * must read back identical, SQL counts over one of them must show the mix of a real directory, and
 * its phone numbers must pass the splitter that the lookup uses. The fixture fills both databases
 * before each of its tests, while the two number tests stand alone, one on a larger database and
 * one on the town list. Those two collect their failures as text and report the first few at the
 * end, so a bad rule shows as a pattern.
 */
#include "directory/fill/demo_directory.h"

#include "directory/fill/csv_import.h"
#include "directory/fill/demo_lists.h"
#include "directory_fixture.h"
#include "lookup/lookups/phone_split.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace rubricon::directory::test {
namespace {

using rubricon::test::ScopedTempFolder;

constexpr std::size_t kSample = 4000;

// Two demo directories made in separate files, read back.
class DemoDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"one.sqlite", "two.sqlite"}) {
            SqliteStore store(folder.File(name), SqliteDb::Mode::create);
            GenerateDemo(store, kSample);
            // EntryRows opens the file through a connection of its own while store is still open,
            // so it sees just what GenerateDemo has committed. rows[0] belongs to one.sqlite and
            // rows[1] to two.sqlite.
            rows.push_back(EntryRows(folder.File(name)));
        }
    }

    ScopedTempFolder folder {false};
    std::vector<std::vector<std::string>> rows;
};

TEST_F(DemoDirectoryTest, IsTheSameEveryRun)
{
    // Two empty lists would also be equal, so the size is checked before the comparison.
    ASSERT_EQ(rows[0].size(), kSample);
    EXPECT_EQ(rows[0], rows[1]);
}

TEST_F(DemoDirectoryTest, LooksLikeAnItalianDirectory)
{
    SqliteStore store(folder.File("one.sqlite"), SqliteDb::Mode::existing);
    SqliteDb db(folder.File("one.sqlite"), SqliteDb::Mode::existing);
    auto count = [&](const char* where) {
        // The condition is pasted into the SQL as it stands, so pass literals only. A count(*)
        // query yields one row even when nothing matches, so the result of Step needs no check.
        Statement statement(db, std::string("SELECT count(*) FROM entries WHERE ") + where);
        statement.Step();
        return statement.Integer(0);
    };
    EXPECT_GT(count("surname LIKE '%''%'"), 0) << "apostrophes such as D'Amico";
    // The class [^ -~] matches a character outside the range from blank to tilde, which is
    // printable ASCII, so one accented letter in one of the four joined columns is enough.
    EXPECT_GT(count("surname || given_name || street || town GLOB '*[^ -~]*'"), 0) << "accented letters";
    EXPECT_GT(count("given_name = ''"), static_cast<std::int64_t>(kSample / 10)) << "businesses";
    EXPECT_GT(count("given_name <> ''"), static_cast<std::int64_t>(kSample / 2)) << "people";
    EXPECT_GT(count("reverse_consent = 0"), 0);
    EXPECT_GT(count("reverse_consent = 1"), count("reverse_consent = 0"));
    EXPECT_EQ(count("length(cap) <> 5 OR cap GLOB '*[^0-9]*'"), 0);
    EXPECT_EQ(count("length(province) <> 2"), 0);
    EXPECT_EQ(
        count("prefix GLOB '*[^0-9]*' OR number GLOB '*[^0-9]*' OR length(prefix || number) NOT BETWEEN 8 AND 11"), 0);
    // The bar is 4000 / 50 = 80 entries. Spread evenly over several thousand towns, 4000 entries
    // would give Roma about one.
    EXPECT_GT(count("town = 'Roma'"), static_cast<std::int64_t>(kSample / 50)) << "towns weighted by population";
    EXPECT_TRUE(store.IsDemo()) << "the home page must call the entries invented";
}

TEST_F(DemoDirectoryTest, EveryEntryIsFoundByItsOwnNameAndAddress)
{
    SqliteStore store(folder.File("one.sqlite"), SqliteDb::Mode::existing);
    SqliteDb db(folder.File("one.sqlite"), SqliteDb::Mode::existing);
    Statement sample(db,
                     "SELECT surname, given_name, town, street, house_number, prefix || number "
                     "FROM entries WHERE id % 97 = 0");
    int checked = 0;
    while (sample.Step()) {
        SCOPED_TRACE(sample.Text(0) + " " + sample.Text(1) + ", " + sample.Text(3) + " " + sample.Text(4) + ", " +
                     sample.Text(2));
        auto holds = [&](const SearchResult& result) {
            for (const Entry& entry : result.entries) {
                if (entry.prefix + entry.number == sample.Text(5)) {
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(holds(store.FindByName({sample.Text(0), sample.Text(1), sample.Text(2)}, 1000)));
        // stoll reads the leading digits and ignores the rest, so "3/A" searches for 3. A house
        // number that starts with no digit throws and fails the test.
        EXPECT_TRUE(holds(store.FindByAddress({sample.Text(2), sample.Text(3), std::stoll(sample.Text(4))}, 1000)));
        ++checked;
    }
    // Guards against a sample that is empty or tiny: ids running from 1 to 4000 hold 41 multiples
    // of 97.
    EXPECT_GT(checked, 30);
}

// What libphonenumber, through the lookup's own splitter, says of a number;
// empty when it is a valid Italian number of that type, split at that prefix.
std::string PhoneComplaint(const std::string& prefix, const std::string& number, const std::string& expectedType)
{
    lookup::PhoneSplit split;
    // Each problem returns at once, so split is read below only after the splitter has reported
    // none.
    switch (lookup::LoadPhoneSplitter()(prefix + number, split)) {
    case lookup::PhoneProblem::none: break;
    case lookup::PhoneProblem::unparsable: return "unparsable";
    case lookup::PhoneProblem::foreign: return "foreign";
    case lookup::PhoneProblem::invalid: return "invalid";
    }
    if (split.type != expectedType) {
        return "a " + split.type + " number";
    }
    if (split.prefix != prefix) {
        return "split as " + split.prefix + " " + split.number;
    }
    return {};
}

// The first failures of many, one a line.
std::string FirstFew(const std::vector<std::string>& failures)
{
    std::string text;
    for (std::size_t i = 0; i < std::min<std::size_t>(failures.size(), 10); ++i) {
        text += "\n  " + failures[i];
    }
    return text;
}

// Every number of a generous demo, fixed or mobile, consenting or not, is one
// that a reverse lookup by the whole number accepts.
TEST(DemoNumbersTest, AreValidItalianNumbers)
{
    constexpr std::size_t kEntries = 25000;
    ScopedTempFolder folder {false};
    SqliteStore store(folder.File("demo.sqlite"), SqliteDb::Mode::create);
    GenerateDemo(store, kEntries);
    SqliteDb db(folder.File("demo.sqlite"), SqliteDb::Mode::existing);
    Statement all(db, "SELECT prefix, number, town, province FROM entries ORDER BY id");
    std::size_t checked = 0;
    std::vector<std::string> failures;
    while (all.Step()) {
        ++checked;
        // Italian mobile prefixes start with 3 and district codes with 0, so "347" must come back
        // as mobile and "06" as fisso.
        const bool mobile = all.Text(0).starts_with('3');
        const std::string complaint = PhoneComplaint(all.Text(0), all.Text(1), mobile ? "mobile" : "fisso");
        if (!complaint.empty()) {
            failures.push_back(all.Text(0) + " " + all.Text(1) + " (" + all.Text(2) + ", " + all.Text(3) +
                               "): " + complaint);
        }
    }
    // Without this check a query that returned no rows would leave failures empty and pass.
    ASSERT_EQ(checked, kEntries);
    EXPECT_TRUE(failures.empty()) << failures.size()
                                  << " demo numbers are not valid Italian numbers:" << FirstFew(failures);
}

// Each town's district code, then digits as the demo draws them, is a fixed
// line that libphonenumber splits at that very code: no town has a code that
// exists only in the demo.
TEST(DemoTownsTest, HaveRealDistrictCodes)
{
    std::map<std::string, std::string> codes;
    std::istringstream list {std::string(ComuniList())};
    std::vector<std::string> failures;
    for (std::string line; std::getline(list, line);) {
        std::vector<std::string> row;
        std::istringstream fields(line);
        // getline yields no field after a trailing tab, so a line whose district code is empty
        // gives five fields and stops at the size check below.
        for (std::string field; std::getline(fields, field, '\t');) {
            row.push_back(field);
        }
        ASSERT_EQ(row.size(), 6U) << line;
        // The province is part of the key because towns in different provinces can share a name,
        // and one would overwrite the other in codes.
        const std::string town = row[0] + " (" + row[1] + ")";
        codes[town] = row[5];
        // The demo's subscriber numbers start with 2 to 9 and fill ten digits, six at least.
        const std::size_t length = std::max<std::size_t>(6, 10 - row[5].size());
        // Tries the lowest and the highest number of the range. For "06" the length is 10 - 2 = 8,
        // giving 20000000 and 99999999; for "0371" it is 6, giving 200000 and 999999.
        for (const std::string& number : {"2" + std::string(length - 1, '0'), std::string(length, '9')}) {
            const std::string complaint = PhoneComplaint(row[5], number, "fisso");
            if (!complaint.empty()) {
                failures.push_back(town + " " + row[5] + " " + number + ": " + complaint);
            }
        }
    }
    EXPECT_GT(codes.size(), 7800U);
    EXPECT_TRUE(failures.empty()) << failures.size()
                                  << " town numbers are not valid fixed lines:" << FirstFew(failures);

    // Towns whose district is well known: big cities, and towns whose district
    // is named after a town of another province.
    const std::map<std::string, std::string> known = {
        {"Roma (RM)", "06"},       {"Fiumicino (RM)", "06"},
        {"Milano (MI)", "02"},     {"Sesto San Giovanni (MI)", "02"},
        {"Saronno (VA)", "02"},    {"Torino (TO)", "011"},
        {"Napoli (NA)", "081"},    {"Monza (MB)", "039"},
        {"Lodi (LO)", "0371"},     {"Abbadia Cerreto (LO)", "0371"},
        {"Lecco (LC)", "0341"},    {"Siena (SI)", "0577"},
        {"Oristano (OR)", "0783"}, {"Abbasanta (OR)", "0785"},
        {"Carbonia (SU)", "0781"}, {"Bolzano (BZ)", "0471"},
        {"Aosta (AO)", "0165"},    {"Trento (TN)", "0461"},
        {"Rimini (RN)", "0541"},   {"Prato (PO)", "0574"},
    };
    for (const auto& [town, code] : known) {
        SCOPED_TRACE(town);
        // Stops here for a town the list lacks, since at() below would throw.
        ASSERT_TRUE(codes.contains(town));
        EXPECT_EQ(codes.at(town), code);
    }
}

} // namespace
} // namespace rubricon::directory::test
