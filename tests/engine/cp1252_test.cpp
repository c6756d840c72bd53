/*
 * Checks the conversion between Windows-1252 and UTF-8 in both directions, and that Utf8ToCp1252
 * gives no value for text it cannot convert.
 */
#include "engine/text/cp1252.h"

#include <gtest/gtest.h>

namespace rubricon {
namespace {

TEST(Cp1252, RoundTripsEveryByte)
{
    // Windows-1252 assigns no character to 0x81, 0x8D, 0x8F, 0x90 and 0x9D, yet these bytes have
    // to survive the round trip too.
    std::string all;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
    }
    const auto back = Utf8ToCp1252(Cp1252ToUtf8(all));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, all);
}

TEST(Cp1252, ConvertsItalianLettersAndTheHighControlRange)
{
    EXPECT_EQ(Cp1252ToUtf8("San Don\xE0 di Piave"), "San Donà di Piave");
    EXPECT_EQ(Cp1252ToUtf8("\x80 \x92 \x8A"), "€ ’ Š");
    EXPECT_EQ(Utf8ToCp1252("città è più"), std::optional<std::string>("citt\xE0 \xE8 pi\xF9"));
    EXPECT_EQ(Utf8ToCp1252("€’Ÿ"), std::optional<std::string>("\x80\x92\x9F"));
}

TEST(Cp1252, RefusesWhatItCannotRepresentOrRead)
{
    // The first three are valid text without a place in Windows-1252; the others are malformed
    // UTF-8, such as a lead byte with nothing after it.
    const std::string refused[] = {
        "Ω", "日本", "😀", "\xC3", "\xC3\x28", "\xC0\xAF", "\xED\xA0\x80", "\xF8\x88\x80\x80\x80",
    };
    for (const auto& text : refused) {
        EXPECT_FALSE(Utf8ToCp1252(text).has_value()) << text;
    }
}

} // namespace
} // namespace rubricon
