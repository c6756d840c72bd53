/*
 * Pins down the exact addresses built for the name, address and reverse searches. Name and address
 * searches pass typed text through the rules of DirectoryValue, while the reverse lookup only
 * trims its two parts and joins them with a plus sign. The host setting goes in front of each
 * address, with http added if it names no scheme. Whole strings are compared, so a change in the
 * order or encoding of a parameter fails here.
 */
#include "engine/lookup/search_requests.h"

#include "engine/lookup/hosts.h"

#include <gtest/gtest.h>

namespace rubricon {
namespace {

TEST(SearchRequests, WorkedExamplesComeOutByteForByte)
{
    EXPECT_EQ(NameSearchUrl("h", "De Luca", "", "Reggio Emilia"),
              "http://h/api/api.php?s=1&cognome=De+Luca&nome=&dove=Reggio+Emilia");
    // The apostrophe disappears, and the blanks around Roma become plus signs instead of being
    // trimmed.
    EXPECT_EQ(NameSearchUrl("h", "D'Amico", "Anna Maria", " Roma "),
              "http://h/api/api.php?s=1&cognome=DAmico&nome=Anna+Maria&dove=+Roma+");
    // The \xE0 is the single Windows-1252 byte 224.
    EXPECT_EQ(AddressSearchUrl("h", "San Don\xE0 di Piave", "Via dell'Orto", 7),
              "http://h/api/api.php?s=2&dove=San+Don\xE0+di+Piave&indirizzo=Via+dellOrto&nc=7");
    EXPECT_EQ(ReverseLookupUrl("h", " 02", "1234567"), "http://h/it/italy/Inverse.aspx?qPhone=02+1234567");
}

TEST(SearchRequests, DirectoryValueFromTypedText)
{
    struct Case {
        const char* name;
        std::string typed, value;
    };
    // Control characters at the ends go, while blanks stay and become plus signs. The percent sign
    // has to be encoded before the others: the other way round, the %26 made from an ampersand
    // would turn into %2526. The \x92 literals are split because the escape would otherwise take
    // the A that follows as another hex digit.
    const Case cases[] = {
        {"blanks become plus signs, also at the ends", " Reggio  Emilia ", "+Reggio++Emilia+"},
        {"apostrophes removed", "D'Amico", "DAmico"},
        {"only apostrophes give an empty value", "'''", ""},
        {"typographic apostrophe stays",
         "D\x92"
         "Amico",
         "D\x92"
         "Amico"},
        {"other control characters trimmed", "\tRoma\r\n", "Roma"},
        {"no-break space stays", "\xA0Roma", "\xA0Roma"},
        {"bytes above 127 stay raw", "Forl\xEC", "Forl\xEC"},
        {"a typed plus stays", "A+B", "A+B"},
        {"ampersand encoded, one value", "Bianchi & Figli", "Bianchi+%26+Figli"},
        {"hash encoded, query not cut", "Bar #1", "Bar+%231"},
        {"percent encoded first", "100%", "100%25"},
        {"typed escape is not taken as one", "a%26b", "a%2526b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DirectoryValue(c.typed), c.value);
    }
}

TEST(SearchRequests, ReverseLookupValuesAreOnlyTrimmed)
{
    struct Case {
        const char* name;
        std::string prefix, number, query;
    };
    // The joining plus sign is there even if both parts are empty. A blank inside the number stays
    // raw in the address; BuildGetRequest encodes blanks when it writes the request line.
    const Case cases[] = {
        {"only blanks trim to empty", "  ", " ", "qPhone=+"},
        {"blank inside the number stays a blank", "02", "123 4567", "qPhone=02+123 4567"},
        {"apostrophe stays", "0'2", "1", "qPhone=0'2+1"},
        {"tab and line end trimmed", "\t051", "1234567\r\n", "qPhone=051+1234567"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReverseLookupUrl("h", c.prefix, c.number), "http://h/it/italy/Inverse.aspx?" + c.query);
    }
}

TEST(SearchRequests, HouseNumberInDecimal)
{
    EXPECT_EQ(AddressSearchUrl("h", "Roma", "Via Po", 0), "http://h/api/api.php?s=2&dove=Roma&indirizzo=Via+Po&nc=0");
    EXPECT_EQ(AddressSearchUrl("h", "Roma", "Via Po", -3), "http://h/api/api.php?s=2&dove=Roma&indirizzo=Via+Po&nc=-3");
    // The lowest 32-bit int, written as a difference because 2147483648 does not fit into an int.
    EXPECT_EQ(AddressSearchUrl("h", "Roma", "Via Po", -2147483647 - 1),
              "http://h/api/api.php?s=2&dove=Roma&indirizzo=Via+Po&nc=-2147483648");
}

// A host setting names the scheme or means http; the paths and queries stay the same.
TEST(SearchRequests, TheHostSettingGivesTheScheme)
{
    struct Case {
        const char* setting;
        const char* address;
    };
    const Case cases[] = {
        {"127.0.0.1:8631", "http://127.0.0.1:8631"},
        {"www.example.it", "http://www.example.it"},
        {"https://www.example.it", "https://www.example.it"},
        {"HTTPS://elenchi.example:8443", "HTTPS://elenchi.example:8443"},
        {"http://127.0.0.1:8631", "http://127.0.0.1:8631"},
        {"httpsite.example", "http://httpsite.example"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(ServiceAddress(c.setting), c.address);
        // All three builders must start with the address that ServiceAddress gives for the same
        // setting.
        EXPECT_EQ(ReverseLookupUrl(c.setting, "02", "1234567"),
                  std::string(c.address) + "/it/italy/Inverse.aspx?qPhone=02+1234567");
        EXPECT_EQ(NameSearchUrl(c.setting, "Rossi", "", "Roma"),
                  std::string(c.address) + "/api/api.php?s=1&cognome=Rossi&nome=&dove=Roma");
        EXPECT_EQ(AddressSearchUrl(c.setting, "Roma", "Via Po", 1),
                  std::string(c.address) + "/api/api.php?s=2&dove=Roma&indirizzo=Via+Po&nc=1");
    }
}

} // namespace
} // namespace rubricon
