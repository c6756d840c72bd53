/*
 * Pins the text helpers and the error messages with tables of inputs and exact results. Positions
 * count from 1, with 0 for not found, and strings are plain bytes, so an accented Windows-1252
 * letter is one character. TextToInt refuses a text by throwing, while the other helpers answer
 * the inputs here with a value, even empty or out-of-range ones. The last two tests fix how
 * ErrorBoxText ends a message and which text an IoError makes of its code.
 */
#include "engine/text/errors.h"
#include "engine/text/text_rules.h"

#include <gtest/gtest.h>

namespace rubricon {
namespace {

TEST(TextPos, FindsFirstOccurrenceByteForByte)
{
    struct Case {
        const char* name;
        std::string pattern, text;
        int expected;
    };
    // In the near miss the first seven bytes match and the eighth does not, yet that eighth byte
    // starts the real match, so the search has to look at it again. The long marker follows 100000
    // bytes equal to its first one, hence position 100001.
    const Case cases[] = {
        {"empty pattern", "", "abc", 0},
        {"empty text", "a", "", 0},
        {"pattern longer than text", "abcd", "abc", 0},
        {"first of two occurrences", "cd", "abcdcd", 3},
        {"letter case counts", "Ab", "ab", 0},
        {"at the start", "ab", "abc", 1},
        {"at the end", "bc", "abc", 2},
        {"whole text", "abc", "abc", 1},
        {"byte above 127", "\xE0", "citt\xE0", 5},
        {"not found", "x", "abc", 0},
        {"a near miss just before", "<!--Rank=", "<!--Ran<!--Rank=3", 8},
        {"NUL is a byte like any other", std::string("a\0b", 3), std::string("a\0ca\0b", 6), 4},
        {"a long marker after many of its first bytes", "<div><strong>", std::string(100000, '<') + "<div><strong>",
         100001},
        {"a long marker cut short at the end", "<div><strong>", std::string(100000, '<') + "<div><strong", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextPos(c.pattern, c.text), c.expected);
    }
}

TEST(TextCopy, ClampsStartAndCount)
{
    struct Case {
        const char* name;
        std::string text;
        // These are 64 bits wide so that the count 1LL << 40 arrives whole; cut to 32 bits it
        // would be 0 and select nothing.
        long long start, count;
        std::string expected;
    };
    // A start below 1 moves to 1 without shortening the count: start -5 with count 3 gives abc. A
    // count that runs past the end gives what is left, as 10 characters from position 5 give ef.
    const Case cases[] = {
        {"start 0 keeps the count", "abcdef", 0, 3, "abc"},
        {"negative start keeps the count", "abcdef", -5, 3, "abc"},
        {"count past the end", "abcdef", 5, 10, "ef"},
        {"start past the end", "abcdef", 7, 1, ""},
        {"negative count", "abcdef", 2, -1, ""},
        {"zero count", "abcdef", 3, 0, ""},
        {"empty text", "", 1, 5, ""},
        {"middle", "abcdef", 2, 3, "bcd"},
        {"last character", "abcdef", 6, 1, "f"},
        {"huge count", "abcdef", 1, 1LL << 40, "abcdef"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TextCopy(c.text, c.start, c.count), c.expected);
    }
}

TEST(TextTrim, RemovesCodesUpTo32AtBothEndsOnly)
{
    EXPECT_EQ(TextTrim("\t abc\r\n"), "abc");
    EXPECT_EQ(TextTrim(" a b "), "a b");
    // The explicit length 5 keeps the leading NUL. Codes 0, 31 and 32 go from the front and code 1
    // from the end.
    EXPECT_EQ(TextTrim(std::string("\0\x1F x\x01", 5)), "x");
    EXPECT_EQ(TextTrim("\xA0x\xA0"), "\xA0x\xA0"); // no-break space stays
    EXPECT_EQ(TextTrim(" \t\r\n "), "");
    EXPECT_EQ(TextTrim(""), "");
}

TEST(ReplaceAll, ReplacesLeftToRightWithoutOverlapOrRescan)
{
    struct Case {
        const char* name;
        std::string text, pattern, replacement, expected;
    };
    // The search goes on after the replaced stretch: of five tildes the first four become CR LF
    // and the fifth is left alone. An inserted text is not searched, or replacing a by aa would
    // never end. An empty pattern leaves the text unchanged.
    const Case cases[] = {
        {"no overlap", "aaa", "aa", "b", "ba"},
        {"blanks to plus", "a b  c ", " ", "+", "a+b++c+"},
        {"apostrophe removed", "D'Amico", "'", "", "DAmico"},
        {"five tildes", "x~~~~~y", "~~~~", "\r\n", "x\r\n~y"},
        {"empty pattern", "abc", "", "x", "abc"},
        {"empty text", "", "a", "x", ""},
        {"replacement not searched again", "ab", "a", "aa", "aab"},
        {"letter case counts", "Aa", "a", "b", "Ab"},
        {"entity", "a&amp;b&amp;", "&amp;", "&", "a&b&"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.replacement), c.expected);
    }
}

TEST(TextToInt, AcceptsDecimalAndHexadecimalForms)
{
    struct Case {
        std::string text;
        std::int32_t expected;
    };
    // Hexadecimal digits fill the 32 bits directly, so $FFFFFFFF is -1, and leading zeros do not
    // count towards the width. The minus sign works on hexadecimal too; -$80000000 is INT32_MIN,
    // which has no positive counterpart in 32 bits.
    const Case cases[] = {
        {"12", 12},
        {"  12", 12},
        {"+12", 12},
        {"0012", 12},
        {"-7", -7},
        {"-0", 0},
        {"$1F", 31},
        {"0x1f", 31},
        {"x1F", 31},
        {"X1f", 31},
        {"0X1F", 31},
        {"$FFFFFFFF", -1},
        {"$000000000001", 1},
        {"-$80000000", INT32_MIN},
        {"-$1", -1},
        {"2147483647", INT32_MAX},
        {"-2147483648", INT32_MIN},
        {"0", 0},
        {" 8080", 8080},
        {"00000000000000000000000000000012", 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TextToInt(c.text), c.expected);
    }
}

TEST(TextToInt, RefusesEverythingElseQuotingTheWholeText)
{
    // Blanks may lead but not follow, and a tab does not count as a blank. There is at most one
    // sign, directly before the number. Decimals must fit the signed range, so 2147483648 is
    // refused, while hexadecimal is refused from the 33rd bit on, as in $100000000.
    const std::string invalid[] = {
        "",           "   ",         "-",          "+",   "$",
        "0x",         "x",           "12 ",        "12A", "12/A",
        "- 5",        "1.5",         "\t12",       "--5", "+-5",
        "2147483648", "-2147483649", "$100000000", "$FG", "99999999999999999999",
        "0x 1",       "12bis",       "8080 ",
    };
    for (const auto& text : invalid) {
        // The brackets make leading and trailing blanks visible in a failure report.
        SCOPED_TRACE("[" + text + "]");
        try {
            TextToInt(text);
            ADD_FAILURE() << "accepted";
        } catch (const Error& error) {
            // The message quotes the text untrimmed, so the blank of "12 " stands inside the
            // quotes.
            EXPECT_STREQ(error.what(), ("'" + text + "' is not a valid integer value").c_str());
        }
    }
}

TEST(ErrorBoxText, AddsAFullStopAfterCharactersAboveTheDot)
{
    struct Case {
        std::string message, shown;
    };
    // The last byte alone decides, by its code against the dot's 46. The comma is 44 and the
    // closing bracket 41, so nothing is added; the slash is 47 and gets a full stop, as do letters
    // and digits. An empty message stays empty.
    const Case cases[] = {
        {"Numero di telefono non specificato", "Numero di telefono non specificato."},
        {"I/O error 103", "I/O error 103."},
        {"Porta del proxy non valida!", "Porta del proxy non valida!"},
        {"Riprovare pi\xF9 tardi.", "Riprovare pi\xF9 tardi."},
        {"ends with a blank ", "ends with a blank "},
        {"ends with )", "ends with )"},
        {"ends with ,", "ends with ,"},
        {"ends with '", "ends with '"},
        {"ends with /", "ends with /."},
        {"ends with ?", "ends with ?."},
        {"ends with :", "ends with :."},
        {"ends with >", "ends with >."},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(ErrorBoxText(c.message), c.shown);
    }
}

TEST(IoError, MessagesFollowTheCode)
{
    // Codes 103 and 32 have no wording of their own and show the numbered form.
    const std::pair<int, const char*> cases[] = {
        {2, "File not found"},          {3, "Invalid filename"},          {4, "Too many open files"},
        {5, "File access denied"},      {100, "Read beyond end of file"}, {101, "Disk full"},
        {106, "Invalid numeric input"}, {103, "I/O error 103"},           {32, "I/O error 32"},
    };
    for (const auto& [code, message] : cases) {
        const IoError error(code);
        EXPECT_EQ(error.code(), code);
        EXPECT_STREQ(error.what(), message);
    }
}

} // namespace
} // namespace rubricon
