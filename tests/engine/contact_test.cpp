/*
 * Checks that CheckAddressForMap accepts an address of three bytes or more and throws an Error
 * with a fixed Italian message for a shorter one.
 */
#include "engine/pages/contact.h"
#include "engine/text/errors.h"

#include <gtest/gtest.h>

#include <string>

namespace rubricon {
namespace {

// The street address is measured in bytes as the card shows it, blanks included.
TEST(CheckAddressForMap, ShortAddressesHaveNoPlaceToMap)
{
    struct Case {
        const char* name;
        std::string address;
        bool mappable;
    };
    const Case cases[] = {
        {"empty", "", false},
        {"two letters", "VI", false},
        {"two bytes above 127", "\xC0\xC8", false},
        {"three letters", "VIA", true},
        {"three bytes above 127", "\xC0\xC8\xCC", true},
        {"three blanks", "   ", true},
        {"a street", "VIA DELLE ROSE 12", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Returning is right only for a mappable case and throwing only for the others, so a
            // wrong answer in either direction fails the test.
            CheckAddressForMap(c.address);
            EXPECT_TRUE(c.mappable);
        } catch (const Error& error) {
            EXPECT_FALSE(c.mappable);
            EXPECT_STREQ(error.what(), "Impossibile visualizzare la mappa: indirizzo non conosciuto!");
        }
    }
}

} // namespace
} // namespace rubricon
