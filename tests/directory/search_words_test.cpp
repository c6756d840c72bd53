#include "directory/store/search_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rubricon::directory {
namespace {

using Words = std::vector<std::string>;

TEST(SearchWordsTest, FoldsCaseAccentsAndApostrophes)
{
    struct Case {
        const char* name;
        const char* text;
        Words indexWords;
        Words queryWords;
    };
    const Case cases[] = {
        {"plain words, any case", "De LUCA", {"de", "luca"}, {"de", "luca"}},
        {"accents dropped",
         "Niccol\xC3\xB2 Citt\xC3\xA0 \xC3\x89lise",
         {"niccolo", "citta", "elise"},
         {"niccolo", "citta", "elise"}},
        {"apostrophe joins and splits", "D'Amico", {"damico", "d", "amico"}, {"damico"}},
        {"typographic apostrophe like the plain one",
         "D\xE2\x80\x99"
         "Amico",
         {"damico", "d", "amico"},
         {"damico"}},
        {"apostrophe inside a phrase",
         "Reggio nell'Emilia",
         {"reggio", "nellemilia", "nell", "emilia"},
         {"reggio", "nellemilia"}},
        {"punctuation separates",
         "Trentino-Alto Adige/S\xC3\xBC"
         "dtirol",
         {"trentino", "alto", "adige", "sudtirol"},
         {"trentino", "alto", "adige", "sudtirol"}},
        {"ligatures and German sharp s",
         "\xC5\x92uvre Stra\xC3\x9F"
         "e",
         {"oeuvre", "strasse"},
         {"oeuvre", "strasse"}},
        {"digits kept",
         "Via XX Settembre 3/A",
         {"via", "xx", "settembre", "3", "a"},
         {"via", "xx", "settembre", "3", "a"}},
        {"SQL and FTS syntax is only separators",
         "x\"; DROP* OR (1=1)--",
         {"x", "drop", "or", "1", "1"},
         {"x", "drop", "or", "1", "1"}},
        {"malformed UTF-8 is a separator",
         "ab\xC3"
         "cd\xFF"
         "e",
         {"ab", "cd", "e"},
         {"ab", "cd", "e"}},
        {"nothing but separators", " ' - ", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IndexWords(c.text), c.indexWords);
        EXPECT_EQ(QueryWords(c.text), c.queryWords);
    }
}

TEST(SearchWordsTest, PlaceKeyIgnoresEverythingButLettersAndDigits)
{
    EXPECT_EQ(PlaceKey("Reggio nell'Emilia"), PlaceKey("reggio NELLEMILIA"));
    EXPECT_EQ(PlaceKey(" rm "), "rm");
    EXPECT_EQ(PlaceKey("San Don\xC3\xA0 di Piave"), "sandonadipiave");
}

} // namespace
} // namespace rubricon::directory
