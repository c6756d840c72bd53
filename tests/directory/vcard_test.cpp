/*
 * Checks the text that EntryVcard makes from an Entry by taking the finished card apart again.
 * PhysicalLines cuts the card at its CRLFs, and Unfolded builds on it to join folded lines, so one
 * test can compare whole content lines while the other looks at the folds themselves. Both start
 * from CardEntry; the folding test then changes only the two name fields.
 */
#include "directory/service/vcard.h"

#include "page_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rubricon::directory::test {
namespace {

// The physical lines of a card, without their CRLF; fails the test on a bare LF or CR.
std::vector<std::string> PhysicalLines(const std::string& card)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // For "A\r\nB\r\n" the ends found are 1 and 4, so start finishes at 6, the card's size. Text
    // after the last CRLF would leave start short of the size and fail the check below.
    for (std::size_t end = card.find("\r\n"); end != std::string::npos; end = card.find("\r\n", start)) {
        lines.push_back(card.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(start, card.size()) << "the card ends with CRLF";
    for (const std::string& line : lines) {
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    }
    return lines;
}

// Content lines, continuation lines joined back as RFC 6350 says.
std::vector<std::string> Unfolded(const std::string& card)
{
    std::vector<std::string> lines;
    for (const std::string& line : PhysicalLines(card)) {
        if (line.starts_with(' ')) {
            // Only the one leading blank belongs to the fold; a further blank is text. back()
            // needs an earlier line, so a card must not open with a blank.
            lines.back() += line.substr(1);
        } else {
            lines.push_back(line);
        }
    }
    return lines;
}

TEST(VcardTest, EscapesTheFormatsOwnCharactersInEveryText)
{
    // Commas and semicolons inside a text come out with a backslash, while the semicolons that
    // separate the parts of N and ADR stay bare.
    EXPECT_EQ(Unfolded(EntryVcard(CardEntry())),
              (std::vector<std::string> {
                  "BEGIN:VCARD",
                  "VERSION:4.0",
                  "FN:Niccol\xC3\xB2 D'Al\xC3\xB2\\, Rossi\\; & C.",
                  "N:D'Al\xC3\xB2\\, Rossi\\; & C.;Niccol\xC3\xB2;;;",
                  "ADR:;;Via dell'Orto\\, scala B\\; interno 3 7/A;San Don\xC3\xA0 di Piave;VE;30027;Italia",
                  "TEL;VALUE=uri;TYPE=voice:tel:+390421555777",
                  "END:VCARD",
              }));
}

TEST(VcardTest, FoldsAtSeventyFiveOctetsWithoutSplittingACharacter)
{
    struct Case {
        const char* name;
        std::string surname;
    };
    const Case cases[] = {
        {"plain letters", std::string(300, 'a')},
        {"two-octet characters across every fold",
         [] {
             // After "FN:" the x moves the characters to even offsets, so one of them would take
             // octets 75 and 76, and the first fold has to come after 74.
             std::string text = "x";
             for (int i = 0; i < 120; ++i) {
                 text += "\xC3\xA0";
             }
             return text;
         }()},
        {"three-octet characters",
         [] {
             std::string text;
             for (int i = 0; i < 90; ++i) {
                 text += "\xE2\x82\xAC";
             }
             return text;
         }()},
        {"backslashes doubled near a fold", std::string(100, '\\')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Entry entry = CardEntry();
        entry.surname = c.surname;
        // Without a given name FN holds the surname alone, which the last check relies on.
        entry.givenName.clear();
        const std::string card = EntryVcard(entry);
        for (const std::string& line : PhysicalLines(card)) {
            EXPECT_LE(line.size(), 75u) << line;
            // A line that starts with a continuation byte split a character.
            const std::string_view text = line.starts_with(' ') ? std::string_view(line).substr(1) : line;
            ASSERT_FALSE(text.empty());
            // UTF-8 continuation bytes have the form 10xxxxxx, so the mask turns them into 0x80; a
            // lead byte such as 0xC3 gives 0xC0 and passes.
            EXPECT_NE(static_cast<unsigned char>(text.front()) & 0xC0, 0x80u) << line;
        }
        std::string escaped;
        for (const char ch : c.surname) {
            escaped += ch == '\\' ? std::string("\\\\") : std::string(1, ch);
        }
        // Index 2 is FN, after BEGIN and VERSION.
        EXPECT_EQ(Unfolded(card)[2], "FN:" + escaped);
    }
}

} // namespace
} // namespace rubricon::directory::test
