#include "lookup/output_format.h"

#include <gtest/gtest.h>

namespace rubricon::lookup {
namespace {

const Contact kContact = {"Caff\xE8 \"Roma\"", "0511234567", "Forl\xEC (FC)", "47121", "Via Po 1",
                          "http://h/it/italy/map.aspx?id=42&z=15"};

TEST(ContactText, SixLinesInUtf8AsStored)
{
    EXPECT_EQ(ContactText(kContact), "Nominativo: Caffè \"Roma\"\n"
                                     "Numero di telefono: 0511234567\n"
                                     "Comune: Forlì (FC)\n"
                                     "CAP: 47121\n"
                                     "Indirizzo: Via Po 1\n"
                                     "Mappa: http://h/it/italy/map.aspx?id=42&z=15\n");
    EXPECT_EQ(ContactText({}), "Nominativo: \nNumero di telefono: \nComune: \nCAP: \nIndirizzo: \nMappa: \n");
}

TEST(ContactJson, OneObjectWithEscapedUtf8)
{
    EXPECT_EQ(ContactJson(kContact),
              "{\"nominativo\": \"Caffè \\\"Roma\\\"\", \"numero\": \"0511234567\", \"comune\": \"Forlì (FC)\", "
              "\"cap\": \"47121\", \"indirizzo\": \"Via Po 1\", \"mappa\": \"http://h/it/italy/map.aspx?id=42&z=15\"}\n");
}

TEST(ListOutput, LinesInTextAndJson)
{
    struct Case {
        const char* name;
        std::string list, text, json;
    };
    const Case cases[] = {
        {"empty list", "", "", "{\"risultati\": []}\n"},
        {"one record", "Bar Sport", "Bar Sport\n", "{\"risultati\": [\"Bar Sport\"]}\n"},
        {"records", "A\r\nB\r\nC", "A\nB\nC\n", "{\"risultati\": [\"A\", \"B\", \"C\"]}\n"},
        {"final line end", "A\r\nB\r\n", "A\nB\n", "{\"risultati\": [\"A\", \"B\"]}\n"},
        {"empty record inside", "A\r\n\r\nB", "A\n\nB\n", "{\"risultati\": [\"A\", \"\", \"B\"]}\n"},
        {"only a line end", "\r\n", "\n", "{\"risultati\": [\"\"]}\n"},
        {"Windows-1252 text", "Caff\xE8\x80", "Caffè€\n", "{\"risultati\": [\"Caffè€\"]}\n"},
        {"tab and backslash", "a\tb\\c", "a\tb\\c\n", "{\"risultati\": [\"a\\tb\\\\c\"]}\n"},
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
    contact.name = "Rossi\x1B]0;titolo\x07";
    contact.phone = "02\n1234567";
    contact.town = "Roma\x7F\x9D";
    contact.cap = "001\t84";
    EXPECT_EQ(ContactText(contact), "Nominativo: Rossi?]0;titolo?\nNumero di telefono: 02?1234567\nComune: Roma??\n"
                                    "CAP: 001\t84\nIndirizzo: \nMappa: \n");
    EXPECT_EQ(ListText("A\x1B[2J\r\nB\rC\x81"), "A?[2J\nB?C?\n");
    EXPECT_EQ(ListJson("A\x1B[2J\x9D"), "{\"risultati\": [\"A\\u001b[2J\\u009d\"]}\n");
}

TEST(JsonString, EscapesWhatJsonRequires)
{
    EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(JsonString(std::string("\x01\x1F\r\n\0", 5)), "\"\\u0001\\u001f\\r\\n\\u0000\"");
    EXPECT_EQ(JsonString("/\xC3\xA8\xE2\x82\xAC"), "\"/\xC3\xA8\xE2\x82\xAC\"");
    // DEL and C1 controls too, which some terminals obey.
    EXPECT_EQ(JsonString("\x7F\xC2\x9D\xC2\xA0"), "\"\\u007f\\u009d\xC2\xA0\"");
}

TEST(ErrorOutput, MessageLineAndJson)
{
    EXPECT_EQ(ErrorJson("Il servizio non \xE8 disponibile."), "{\"errore\": \"Il servizio non è disponibile.\"}\n");
    EXPECT_EQ(MessageLine("Riga uno\r\nRiga due"), "Riga uno\nRiga due\n");
    EXPECT_EQ(MessageLine(""), "\n");
}

} // namespace
} // namespace rubricon::lookup
