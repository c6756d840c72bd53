/*
 * Checks how DecodeQuery turns a query string into a map of parameters, which input it refuses
 * with BadRequest, and that it undoes what PercentEncode does. Values are handled as raw bytes, so
 * Windows-1252 text passes through without conversion.
 */
#include "directory/service/query_string.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace rubricon::directory {
namespace {

using Parameters = std::map<std::string, std::string>;

TEST(QueryStringTest, DecodesAsTheProgramEncodes)
{
    struct Case {
        const char* name;
        std::string query;
        Parameters expected;
    };
    // The percent case also fixes the order of work: pieces are split at & and = before escapes
    // are decoded, or the %26 in a value would end it. Likewise %2b becomes a real plus, while a
    // bare plus becomes a blank.
    const Case cases[] = {
        {"plus is a blank",
         "s=1&cognome=De+Luca&nome=&dove=+Roma+",
         {{"s", "1"}, {"cognome", "De Luca"}, {"nome", ""}, {"dove", " Roma "}}},
        {"raw Windows-1252 bytes stay", "dove=San+Don\xE0+di+Piave", {{"dove", "San Don\xE0 di Piave"}}},
        {"percent escapes, either case", "a=%25%26%23%2b&b=%e0", {{"a", "%&#+"}, {"b", "\xE0"}}},
        {"key without value", "s&x=1", {{"s", ""}, {"x", "1"}}},
        {"first of repeated keys counts", "s=1&s=2", {{"s", "1"}}},
        {"empty pieces skipped", "&&s=1&", {{"s", "1"}}},
        {"equals sign inside a value", "a=b=c", {{"a", "b=c"}}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeQuery(c.query), c.expected);
    }
}

// How long a value may be is for each page to say; decoding keeps it whole.
TEST(QueryStringTest, RefusesBrokenEscapesButNotLongValues)
{
    const std::string longValue(5000, 'a');
    EXPECT_EQ(DecodeQuery("v=" + longValue).at("v"), longValue);
    EXPECT_EQ(DecodeQuery("v=" + std::string(300, '+')).at("v"), std::string(300, ' '));
    struct Case {
        const char* name;
        std::string query;
        const char* message;
    };
    const Case cases[] = {
        {"not hex", "v=%ZZ", "codifica %XX"},
        {"one digit at the end", "v=%4", "codifica %XX"},
        {"lone percent", "v=%", "codifica %XX"},
        {"broken escape in a key", "%G1=x", "codifica %XX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            // Reaching the next line means nothing was thrown. An exception of another type isn't
            // caught here and fails the test as well.
            DecodeQuery(c.query);
            ADD_FAILURE() << "no refusal";
        } catch (const BadRequest& refusal) {
            EXPECT_EQ(refusal.Status(), 400);
            EXPECT_NE(std::string(refusal.what()).find(c.message), std::string::npos) << refusal.what();
        }
    }
}

TEST(QueryStringTest, PercentEncodeRoundTripsEveryByte)
{
    // Includes the zero byte, which std::string holds like any other, and the characters that have
    // a meaning in a query: &, =, + and %.
    std::string all;
    for (int byte = 0; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    const std::string encoded = PercentEncode(all);
    EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~%"),
              std::string::npos);
    // The two halves are the ASCII bytes and those from 128 up.
    EXPECT_EQ(DecodeQuery("v=" + PercentEncode(all.substr(0, 128))).at("v"), all.substr(0, 128));
    EXPECT_EQ(DecodeQuery("v=" + PercentEncode(all.substr(128))).at("v"), all.substr(128));
    // A blank is written as %20, never as a plus, although the decoder takes both.
    EXPECT_EQ(PercentEncode("Via Roma 12"), "Via%20Roma%2012");
}

} // namespace
} // namespace rubricon::directory
