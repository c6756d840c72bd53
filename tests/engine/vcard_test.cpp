#include "engine/contacts/vcard.h"
#include "run_program.h"
#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <sstream>

namespace rubricon {
namespace {

using test::ScopedTempFolder;

// The card's lines unfolded again, as a reader joins them.
std::vector<std::string> Unfolded(const std::string& card)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < card.size()) {
        const auto end = card.find("\r\n", from);
        const std::string line = card.substr(from, end - from);
        if (line.starts_with(' ')) {
            lines.back() += line.substr(1);
        } else {
            lines.push_back(line);
        }
        from = end + 2;
    }
    return lines;
}

TEST(ContactVCard, FieldsEscapedAndTheNumberAsAUri)
{
    const struct {
        const char* name;
        Contact contact;
        std::vector<std::string> lines;
    } cases[] = {
        {"a caller with accents, an apostrophe, a comma and a semicolon",
         {"Caff\xE8 D'Amico, Niccol\xF2; & C.", "051 1234567", "Forl\xEC (FC)", "47121", "Via dell'Orto, 2;B", ""},
         {"BEGIN:VCARD", "VERSION:4.0", "FN:Caffè D'Amico\\, Niccolò\\; & C.", "N:Caffè D'Amico\\, Niccolò\\; & C.;;;;",
          "ADR:;;Via dell'Orto\\, 2\\;B;Forlì;FC;47121;Italia", "TEL;VALUE=uri:tel:+390511234567", "END:VCARD"}},
        {"a mobile, a backslash, a town without its province",
         {"Rossi\\Bianchi", "3471234567", "Roma", "", "", ""},
         {"BEGIN:VCARD", "VERSION:4.0", "FN:Rossi\\\\Bianchi", "N:Rossi\\\\Bianchi;;;;", "ADR:;;;Roma;;;Italia",
          "TEL;VALUE=uri:tel:+393471234567", "END:VCARD"}},
        {"a number already international, no address",
         {"Studio", "+39 06 1234 5678", "", "", "", ""},
         {"BEGIN:VCARD", "VERSION:4.0", "FN:Studio", "N:Studio;;;;", "TEL;VALUE=uri:tel:+390612345678", "END:VCARD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string card = ContactVCard(c.contact);
        EXPECT_TRUE(card.ends_with("\r\n"));
        EXPECT_EQ(card.find("\r\n\r\n"), std::string::npos);
        EXPECT_EQ(Unfolded(card), c.lines);
    }
}

// The fields a card is made of, as the public pages fill them: N split in
// two, a voice line, and no ADR or TEL for what is not known.
TEST(VCard, NameInTwoPartsAVoiceLineAndOnlyWhatIsKnown)
{
    const struct {
        const char* name;
        VCardFields fields;
        std::vector<std::string> lines;
    } cases[] = {
        {"surname and given name apart, only the province known, a voice line",
         {"Niccol\xC3\xB2 D'Amico", "D'Amico", "Niccol\xC3\xB2", "", "", "VE", "", "tel:+390421555777", true},
         {"BEGIN:VCARD", "VERSION:4.0", "FN:Niccolò D'Amico", "N:D'Amico;Niccolò;;;", "ADR:;;;;VE;;Italia",
          "TEL;VALUE=uri;TYPE=voice:tel:+390421555777", "END:VCARD"}},
        {"neither address nor number",
         {"Studio", "Studio", "", "", "", "", "", "", false},
         {"BEGIN:VCARD", "VERSION:4.0", "FN:Studio", "N:Studio;;;;", "END:VCARD"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Unfolded(VCard(c.fields)), c.lines);
    }
}

// No line passes 75 octets, and a fold never cuts a character in two.
TEST(ContactVCard, LongLinesFoldAtSeventyFiveOctets)
{
    Contact contact;
    contact.name = std::string(40, 'a') + std::string(60, '\xE8');
    contact.address = std::string(200, '\xF2');
    const std::string card = ContactVCard(contact);
    std::istringstream lines(card);
    std::string line;
    int continuations = 0;
    while (std::getline(lines, line)) {
        ASSERT_TRUE(line.ends_with('\r'));
        line.pop_back();
        EXPECT_LE(line.size(), 75u) << line;
        continuations += line.starts_with(' ') ? 1 : 0;
        // A continuation starts with a whole character, never with the tail of one.
        if (line.size() > 1) {
            EXPECT_NE(static_cast<unsigned char>(line[line.starts_with(' ') ? 1 : 0]) & 0xC0, 0x80) << line;
        }
    }
    EXPECT_GE(continuations, 6);
    EXPECT_EQ(
        Unfolded(card)[2], "FN:" + std::string(40, 'a') + [] {
            std::string accents;
            for (int i = 0; i < 60; ++i) {
                accents += "\xC3\xA8";
            }
            return accents;
        }());
}

// Debian's vCard reader reads the card back to the same fields.
TEST(ContactVCard, ARealReaderReadsTheSameFields)
{
    const ScopedTempFolder folder;
    const Contact contact {"Caff\xE8 D'Amico, Niccol\xF2; & C. " + std::string(50, 'x'),
                           "051 1234567",
                           "Forl\xEC (FC)",
                           "47121",
                           "Via dell'Orto, 2;B",
                           ""};
    test::WriteWholeFile(folder.File("contatto.vcf"), ContactVCard(contact));
    const auto read = test::RunProgram("/usr/bin/python3", {RUBRICON_READ_VCARD_SCRIPT, folder.File("contatto.vcf")},
                                       {"LANG=C.UTF-8"}, folder.Path());
    ASSERT_EQ(read.status, 0) << read.err;
    EXPECT_EQ(read.out,
              "VERSION=4.0\n"
              "FN=Caffè D'Amico, Niccolò; & C. " +
                  std::string(50, 'x') +
                  "\n"
                  "N=Caffè D'Amico, Niccolò; & C. " +
                  std::string(50, 'x') +
                  "\n"
                  "ADR=Via dell'Orto, 2;B|Forlì|FC|47121|Italia\n"
                  "TEL=tel:+390511234567|uri\n");
}

} // namespace
} // namespace rubricon
