/*
 * Checks how results and errors, held as Windows-1252 text, are written out as UTF-8 for a
 * terminal and as JSON. Contacts and lists each have a text form and a JSON form, and the two
 * treat control characters differently: the text shows question marks, the JSON keeps them as
 * escapes. JsonText does the quoting and is tested on its own with UTF-8 input, then through
 * ErrorJson with the Windows-1252 bytes from 1 to 255. Expected outputs are written in full, so a
 * changed space, label or member order fails.
 */
#include "lookup/output/json_text.h"
#include "lookup/output/output_format.h"

#include <gtest/gtest.h>

namespace rubricon::lookup {
namespace {

// The bytes E8 and EC are è and ì in Windows-1252. The quotes in the name let the same contact
// show that text output leaves them alone and JSON escapes them.
const Contact kContact = {
    "Caff\xE8 \"Roma\"", "0511234567", "Forl\xEC (FC)", "47121", "Via Po 1", "http://h/it/italy/map.aspx?id=42&z=15"};

TEST(ContactText, SixLinesInUtf8AsStored)
{
    EXPECT_EQ(ContactText(kContact),
              "Nominativo: Caffè \"Roma\"\n"
              "Numero di telefono: 0511234567\n"
              "Comune: Forlì (FC)\n"
              "CAP: 47121\n"
              "Indirizzo: Via Po 1\n"
              "Mappa: http://h/it/italy/map.aspx?id=42&z=15\n");
    // An empty contact still prints its six labels, each with the space after the colon, so the
    // number of lines does not depend on the data.
    EXPECT_EQ(ContactText({}), "Nominativo: \nNumero di telefono: \nComune: \nCAP: \nIndirizzo: \nMappa: \n");
}

TEST(ContactObject, OneObjectWithEscapedUtf8)
{
    EXPECT_EQ(JsonText(ContactObject(kContact)),
              "{\"nominativo\": \"Caffè \\\"Roma\\\"\", \"numero\": \"0511234567\", \"comune\": \"Forlì (FC)\", "
              "\"cap\": \"47121\", \"indirizzo\": \"Via Po 1\", \"mappa\": \"http://h/it/italy/map.aspx?id=42&z=15\"}");
}

TEST(ListOutput, LinesInTextAndJson)
{
    struct Case {
        const char* name;
        std::string list, text, json;
    };
    // A line end closes a line and does not open another: "A\r\nB\r\n" has two lines, "\r\n" has
    // one empty line and the empty text has none. A line becomes separate fields only if it has
    // the shape of an entry; otherwise it is kept whole as "testo". In "Bar - Sport - Piazza
    // Maggiore - 40124 Bologna (BO) - 051 6543210" the last three parts are address, town and
    // number, so the rest, "Bar - Sport", is the name.
    const Case cases[] = {
        {"empty list", "", "", "{\"risultati\": []}\n"},
        {"one line", "Bar Sport", "Bar Sport\n", "{\"risultati\": [{\"testo\": \"Bar Sport\"}]}\n"},
        {"lines", "A\r\nB\r\nC", "A\nB\nC\n",
         "{\"risultati\": [{\"testo\": \"A\"}, {\"testo\": \"B\"}, {\"testo\": \"C\"}]}\n"},
        {"final line end", "A\r\nB\r\n", "A\nB\n", "{\"risultati\": [{\"testo\": \"A\"}, {\"testo\": \"B\"}]}\n"},
        {"empty line inside", "A\r\n\r\nB", "A\n\nB\n",
         "{\"risultati\": [{\"testo\": \"A\"}, {\"testo\": \"\"}, {\"testo\": \"B\"}]}\n"},
        {"only a line end", "\r\n", "\n", "{\"risultati\": [{\"testo\": \"\"}]}\n"},
        {"Windows-1252 text", "Caff\xE8\x80", "Caffè€\n", "{\"risultati\": [{\"testo\": \"Caffè€\"}]}\n"},
        {"tab and backslash", "a\tb\\c", "a\tb\\c\n", "{\"risultati\": [{\"testo\": \"a\\tb\\\\c\"}]}\n"},
        {"entries as their fields, the notice of a cut list as its text",
         "D'Amico Niccol\xF2 - Via dell'Orto 7 - 30027 San Don\xE0 di Piave (VE) - 0421 555123\r\n"
         "Bar - Sport - Piazza Maggiore - 40124 Bologna (BO) - 051 6543210\r\n"
         "Elenco limitato ai primi 100 risultati: precisare meglio la ricerca per vedere gli altri.",
         "D'Amico Niccolò - Via dell'Orto 7 - 30027 San Donà di Piave (VE) - 0421 555123\n"
         "Bar - Sport - Piazza Maggiore - 40124 Bologna (BO) - 051 6543210\n"
         "Elenco limitato ai primi 100 risultati: precisare meglio la ricerca per vedere gli altri.\n",
         "{\"risultati\": [{\"nominativo\": \"D'Amico Niccolò\", \"indirizzo\": \"Via dell'Orto 7\", \"cap\": "
         "\"30027\", "
         "\"comune\": \"San Donà di Piave (VE)\", \"numero\": \"0421 555123\"}, "
         "{\"nominativo\": \"Bar - Sport\", \"indirizzo\": \"Piazza Maggiore\", \"cap\": \"40124\", "
         "\"comune\": \"Bologna (BO)\", \"numero\": \"051 6543210\"}, "
         "{\"testo\": \"Elenco limitato ai primi 100 risultati: precisare meglio la ricerca per vedere gli "
         "altri.\"}]}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ListText(c.list), c.text);
        EXPECT_EQ(ListJson(c.list), c.json);
    }
}

// Names and records come from outside services; a terminal must not obey them.
TEST(TerminalOutput, ControlCharactersShowAsQuestionMarks)
{
    Contact contact;
    // A terminal would read this sequence as an order to change its window title. Replacing the
    // ESC and the BEL is enough, and the harmless rest stays visible.
    contact.name = "Rossi\x1B]0;titolo\x07";
    contact.phone = "02\n1234567";
    // 7F is DEL, and 9D has no character in Windows-1252 and becomes a C1 control; both must be
    // replaced.
    contact.town = "Roma\x7F\x9D";
    // The tab is the exception and passes unchanged.
    contact.cap = "001\t84";
    EXPECT_EQ(ContactText(contact),
              "Nominativo: Rossi?]0;titolo?\nNumero di telefono: 02?1234567\nComune: Roma??\n"
              "CAP: 001\t84\nIndirizzo: \nMappa: \n");
    // Only CR and LF together end a line. The single CR between B and C would move the cursor back
    // over the text, so it is shown as a question mark.
    EXPECT_EQ(ListText("A\x1B[2J\r\nB\rC\x81"), "A?[2J\nB?C?\n");
    EXPECT_EQ(ListJson("A\x1B[2J\x9D"), "{\"risultati\": [{\"testo\": \"A\\u001b[2J\\u009d\"}]}\n");
}

TEST(JsonText, EscapesWhatJsonRequires)
{
    EXPECT_EQ(JsonText("a\"b\\c"), "\"a\\\"b\\\\c\"");
    // The length is given because the text ends in a NUL, where a plain C string would stop after
    // four characters.
    EXPECT_EQ(JsonText(std::string("\x01\x1F\r\n\0", 5)), "\"\\u0001\\u001f\\r\\n\\u0000\"");
    EXPECT_EQ(JsonText("/\xC3\xA8\xE2\x82\xAC"), "\"/\xC3\xA8\xE2\x82\xAC\"");
    // DEL and C1 controls too, which some terminals obey.
    EXPECT_EQ(JsonText("\x7F\xC2\x9D\xC2\xA0"), "\"\\u007f\\u009d\xC2\xA0\"");
}

// The bytes every JSON output has always had, whatever writes them.
TEST(JsonText, BytesOfEveryKindOfCharacter)
{
    struct Case {
        const char* name;
        std::string utf8, json;
    };
    const Case cases[] = {
        {"empty", "", "\"\""},
        {"plain", "Bar Sport 12", "\"Bar Sport 12\""},
        {"quote and backslash", "\"a\\b\"", "\"\\\"a\\\\b\\\"\""},
        {"slash stays", "a/b", "\"a/b\""},
        {"named escapes", "\b\f\n\r\t", "\"\\u0008\\u000c\\n\\r\\t\""},
        {"every other C0 control in lower-case hex", std::string("\0\x01\x0B\x0E\x1B\x1F", 6),
         "\"\\u0000\\u0001\\u000b\\u000e\\u001b\\u001f\""},
        {"space and tilde stay", " ~", "\" ~\""},
        {"DEL",
         "a\x7F"
         "b",
         "\"a\\u007fb\""},
        {"C1 controls", "\xC2\x80\xC2\x81\xC2\x9B\xC2\x9F", "\"\\u0080\\u0081\\u009b\\u009f\""},
        {"no-break space and Latin-1 letters stay", "\xC2\xA0\xC3\xA0\xC3\xBF", "\"\xC2\xA0\xC3\xA0\xC3\xBF\""},
        {"euro sign and curly quotes stay", "\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D",
         "\"\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D\""},
        {"four-byte character stays", "\xF0\x9F\x93\x9E", "\"\xF0\x9F\x93\x9E\""},
        {"line separators stay", "\xE2\x80\xA8\xE2\x80\xA9", "\"\xE2\x80\xA8\xE2\x80\xA9\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(JsonText(c.utf8), c.json);
    }
}

// Every byte that Windows-1252 text may hold, from the services to the JSON output.
TEST(JsonOutput, EveryWindows1252ByteInAMember)
{
    std::string all;
    // Starts at 1, so NUL is left out; JsonText is tested with it above. The counter is an int
    // because a char could not reach 256 and the loop would not end.
    for (int byte = 1; byte < 256; ++byte) {
        all += static_cast<char>(byte);
    }
    const std::string expected =
        "{\"errore\": \"\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\u0008\\t\\n\\u000b\\u000c\\r\\u000e\\u000f"
        "\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a\\u001b\\u001c\\u001d\\u001e\\u00"
        "1f"
        " !\\\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\\\]^_`abcdefghijklmnopqrstuvwxyz{|}~\\u007f"
        "€\\u0081‚ƒ„…†‡ˆ‰Š‹Œ\\u008dŽ\\u008f\\u0090‘’“”•–—˜™š›œ\\u009džŸ"
        "\xC2\xA0¡¢£¤¥¦§¨©ª«¬\xC2\xAD®¯°±²³´µ¶·¸¹º»¼½¾¿ÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖ×ØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõö÷øùúûüýþÿ"
        "\", "
        "\"dettaglio\": \"\\\"\\\\\"}\n";
    // The second argument becomes "dettaglio" and is escaped like the first; the next test shows
    // that the member is absent when no detail is given.
    EXPECT_EQ(ErrorJson(all, std::string("\"\\")), expected);
}

TEST(ErrorOutput, MessageLineAndJson)
{
    EXPECT_EQ(ErrorJson("Il servizio non \xE8 disponibile."), "{\"errore\": \"Il servizio non è disponibile.\"}\n");
    // A CR and LF inside the message becomes a plain LF, and one LF is added at the end, even
    // after an empty message.
    EXPECT_EQ(MessageLine("Riga uno\r\nRiga due"), "Riga uno\nRiga due\n");
    EXPECT_EQ(MessageLine(""), "\n");
}

} // namespace
} // namespace rubricon::lookup
