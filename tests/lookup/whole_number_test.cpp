/*
 * Checks SplitWholeNumber against tables of spellings: accepted ones must come apart into prefix,
 * number, type and district, and refused ones must throw an Error whose text matches byte for
 * byte. The rows of a table run through one loop under SCOPED_TRACE, so a mismatch names its row
 * and the loop goes on. Expected texts are Windows-1252, where \xE8 is è, \xEC is ì and \x85 is
 * the ellipsis.
 */
#include "engine/text/errors.h"
#include "lookup/lookups/whole_number.h"

#include <gtest/gtest.h>

namespace rubricon::lookup {
namespace {

TEST(SplitWholeNumber, EveryWayCallersWriteANumber)
{
    struct Case {
        std::string text, prefix, number, type, district;
    };
    // A landline keeps its leading zero in the prefix while +39 or 0039 is dropped: "+39 06 1234
    // 5678" gives "06" and "12345678". Prefixes differ in length (06, 051, 0471), and the district
    // stays empty for mobile and service numbers.
    const Case cases[] = {
        {"0612345678", "06", "12345678", "fisso", "Roma"},
        {"06 1234 5678", "06", "12345678", "fisso", "Roma"},
        {"+39 06 1234 5678", "06", "12345678", "fisso", "Roma"},
        {"0039 06 12345678", "06", "12345678", "fisso", "Roma"},
        {"+390656945634", "06", "56945634", "fisso", "Roma"},
        {"06-5694.5634", "06", "56945634", "fisso", "Roma"},
        {"02 48067070", "02", "48067070", "fisso", "Milano"},
        {"051 123456", "051", "123456", "fisso", "Bologna"},
        {"0471 123456", "0471", "123456", "fisso", "Bolzano"},
        {"3471234567", "347", "1234567", "mobile", ""},
        {"+39 347 123 4567", "347", "1234567", "mobile", ""},
        {"0039 333 1234567", "333", "1234567", "mobile", ""},
        {"800 123456", "800", "123456", "numero verde", ""},
        {"899123456", "899", "123456", "tariffa maggiorata", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const WholeNumber whole = SplitWholeNumber(c.text);
        EXPECT_EQ(whole.prefix, c.prefix);
        EXPECT_EQ(whole.number, c.number);
        EXPECT_EQ(whole.type, c.type);
        EXPECT_EQ(whole.district, c.district);
    }
}

TEST(SplitWholeNumber, DistrictInWindows1252)
{
    // Forlì's district: the accent comes as one Windows-1252 byte, as every engine text.
    EXPECT_EQ(SplitWholeNumber("0543 123456").district, "Forl\xEC");
}

TEST(SplitWholeNumber, RefusesForeignAndInvalidNumbersInItalian)
{
    struct Case {
        std::string text, message;
    };
    // Messages quote the text as typed, separators included. A too long text is cut to its first
    // 24 bytes, and \x85 follows even when nothing was cut, as with the 18 digits below. Length
    // counts apart from digits: "06" and 39 spaces hold two digits, yet are too long.
    const Case cases[] = {
        {"+33 1 42 68 53 00", "Il numero +33 1 42 68 53 00 non \xE8 un numero italiano"},
        {"0033 1 42 68 53 00", "Il numero 0033 1 42 68 53 00 non \xE8 un numero italiano"},
        {"+44 20 7946 0958", "Il numero +44 20 7946 0958 non \xE8 un numero italiano"},
        {"12", "Numero di telefono non valido: 12"},
        {"", "Numero di telefono non valido: "},
        {"unknown", "Numero di telefono non valido: unknown"},
        {"06", "Numero di telefono non valido: 06"},
        {"0612345678901234", "Numero di telefono non valido: 0612345678901234"},
        // Up to 17 digits (15 and a leading 00) are parsed; more are refused before parsing.
        {"00390612345678901", "Numero di telefono non valido: 00390612345678901"},
        {"003906123456789012", "Numero di telefono troppo lungo: 003906123456789012\x85"},
        {"(+39) 06-1234-5678-9012", "Numero di telefono non valido: (+39) 06-1234-5678-9012"},
        {"06" + std::string(39, ' '), "Numero di telefono troppo lungo: 06" + std::string(22, ' ') + "\x85"},
        {std::string(1 << 20, '0'), "Numero di telefono troppo lungo: " + std::string(24, '0') + "\x85"},
    };
    for (const auto& c : cases) {
        // The last row is a megabyte of zeros, so the trace takes no more than 50 characters of
        // it.
        SCOPED_TRACE(c.text.substr(0, 50));
        try {
            SplitWholeNumber(c.text);
            // Reached when nothing was thrown; without it an accepted number would pass unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const Error& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

} // namespace
} // namespace rubricon::lookup
