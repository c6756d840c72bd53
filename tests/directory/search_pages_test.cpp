#include "directory/service/search_pages.h"

#include "directory/service/query_string.h"
#include "directory/service/request_router.h"
#include "directory/store/sqlite_store.h"
#include "directory_fixture.h"
#include "engine/text/cp1252.h"
#include "page_fixture.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace rubricon::directory::test {
namespace {

constexpr const char* kPolicy =
    "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
    "frame-ancestors 'none'; base-uri 'none'";

struct PageReply {
    unsigned status = 0;
    std::string head;
    std::string body;

    // The value of a header, empty when it is not there.
    std::string Header(const std::string& name) const
    {
        const std::size_t at = head.find("\r\n" + name + ": ");
        if (at == std::string::npos) {
            return {};
        }
        const std::size_t start = at + name.size() + 4;
        return head.substr(start, head.find("\r\n", start) - start);
    }
};

// Undoes the four entities the pages write for text.
std::string Unescaped(std::string text)
{
    for (const auto& [entity, character] : {std::pair {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
            text.replace(at, std::string_view(entity).size(), character);
        }
    }
    return text;
}

// Every element's name on a page, as a browser's tokenizer would start one at "<".
std::vector<std::string> ElementNames(const std::string& page)
{
    std::vector<std::string> names;
    const std::regex tag("<([a-zA-Z][a-zA-Z0-9]*)");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), tag); it != std::sregex_iterator(); ++it) {
        names.push_back((*it)[1]);
    }
    return names;
}

// The texts of the elements of one kind, markup left in.
std::vector<std::string> Contents(const std::string& page, const std::string& element)
{
    std::vector<std::string> found;
    const std::string open = "<" + element;
    for (std::size_t at = page.find(open); at != std::string::npos; at = page.find(open, at + 1)) {
        const std::size_t start = page.find('>', at) + 1;
        found.push_back(page.substr(start, page.find("</" + element + ">", start) - start));
    }
    return found;
}

// Every printable Windows-1252 character, in UTF-8, as a browser sends them from the page.
std::string EveryCharacter()
{
    std::string bytes;
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        bytes += static_cast<char>(byte);
    }
    return Cp1252ToUtf8(bytes);
}

// The fixture directory with the hostile, card and crowd entries beside it, served on 127.0.0.1.
class SearchPagesTest : public ::testing::Test {
protected:
    SearchPagesTest() { AddPageEntries(database.Path()); }

    PageReply Fetch(const std::string& target)
    {
        const std::string bytes = SendUntilClosed(service->Port(), GetRequest(target));
        const std::size_t headEnd = bytes.find("\r\n\r\n");
        PageReply reply;
        reply.head = bytes.substr(0, headEnd + 2);
        reply.body = bytes.substr(headEnd + 4);
        reply.status = static_cast<unsigned>(std::stoi(bytes.substr(9, 3)));
        return reply;
    }

    FixtureDatabase database;
    std::ostringstream log;
    std::unique_ptr<RunningService> service =
        std::make_unique<RunningService>(database.Path(), ServiceSettings(kVersionText), 1, log);
};

TEST_F(SearchPagesTest, EveryPageCarriesTheSafetyHeadersAndThoseWithEntriesAreNeverCached)
{
    struct Case {
        const char* name;
        std::string target;
        unsigned status;
        bool showsEntries;
    };
    const Case cases[] = {
        {"home", "/", 200, false},
        {"by number", "/cerca/numero?numero=06+1234567", 200, true},
        {"by name", "/cerca/nome?cognome=Rossi&nome=&dove=Roma", 200, true},
        {"by address", "/cerca/indirizzo?indirizzo=Via+Roma&civico=&dove=Roma", 200, true},
        {"no match", "/cerca/nome?cognome=Nessuno&nome=&dove=Roma", 200, true},
        {"error", "/cerca/nome?cognome=&nome=&dove=Roma", 200, true},
        {"entry", "/cerca/nome/voce?cognome=Rossi&nome=Mario&dove=Roma&voce=061234567", 200, true},
        {"card", "/cerca/nome/voce.vcf?cognome=Rossi&nome=Mario&dove=Roma&voce=061234567", 200, true},
        {"entry no longer found", "/cerca/nome/voce?cognome=Rossi&nome=Mario&dove=Roma&voce=021112223", 404, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageReply reply = Fetch(c.target);
        EXPECT_EQ(reply.status, c.status) << reply.body;
        EXPECT_EQ(reply.Header("Content-Security-Policy"), kPolicy);
        EXPECT_EQ(reply.Header("X-Content-Type-Options"), "nosniff");
        EXPECT_EQ(reply.Header("Referrer-Policy"), "no-referrer");
        EXPECT_EQ(reply.Header("Cache-Control"), c.showsEntries ? "no-store" : "");
        EXPECT_TRUE(reply.Header("Content-Type").ends_with("charset=utf-8")) << reply.head;
        EXPECT_EQ(reply.body.find("<script"), std::string::npos);
        EXPECT_EQ(reply.body.find("style=\""), std::string::npos) << "the policy allows no inline style";
    }
    EXPECT_EQ(Fetch("/cerca/numero?numero=06+1234567").body.find("<meta name=\"robots\" content=\"noindex\">") !=
                  std::string::npos,
              true);
    EXPECT_EQ(Fetch("/").body.find("noindex"), std::string::npos);
    EXPECT_EQ(Fetch("/stile.css").Header("Content-Type"), "text/css; charset=utf-8");
}

TEST_F(SearchPagesTest, EachSearchListsWhatTheProgramWouldFindInOrder)
{
    struct Case {
        const char* name;
        std::string target;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"by name in a town", "/cerca/nome?cognome=Rossi&nome=&dove=Roma", {"Rossi Anna Maria", "Rossi Mario"}},
        {"accent and apostrophe as a browser sends them",
         "/cerca/nome?cognome=D%27Amico&nome=Niccol%C3%B2&dove=San+Don%C3%A0+di+Piave",
         {"D'Amico Niccol\xC3\xB2"}},
        {"a surname's words begin the words found",
         "/cerca/nome?cognome=Ross&nome=&dove=MI",
         {"Rossi Mario", "Rossini Gioachino"}},
        {"by address, every house number",
         "/cerca/indirizzo?indirizzo=Via+Roma&civico=&dove=RM",
         {"Rossi Anna Maria", "Rossi Mario", "Tutti " + HostileEntries()[1].givenName}},
        {"a house number of blanks is every house number",
         "/cerca/indirizzo?indirizzo=Via+Roma&civico=+++&dove=RM",
         {"Rossi Anna Maria", "Rossi Mario", "Tutti " + HostileEntries()[1].givenName}},
        {"by address and house number",
         "/cerca/indirizzo?indirizzo=Via+Roma&civico=+14+&dove=Roma",
         {"Rossi Anna Maria"}},
        {"house number 3 finds 3/A",
         "/cerca/indirizzo?indirizzo=Garibaldi&civico=3&dove=Milano",
         {"Rossini Gioachino"}},
        {"by number as a phone writes it", "/cerca/numero?numero=%2B39+06+123+4567", {"Rossi Mario"}},
        {"by number of one who did not consent", "/cerca/numero?numero=067654321", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageReply reply = Fetch(c.target);
        ASSERT_EQ(reply.status, 200u);
        std::vector<std::string> names;
        for (const std::string& heading : Contents(reply.body, "h3")) {
            names.push_back(Unescaped(std::regex_replace(heading, std::regex("<[^>]*>"), "")));
        }
        EXPECT_EQ(names, c.names) << reply.body;
        const std::vector<std::string> status = Contents(reply.body, "p role=\"status\"");
        ASSERT_EQ(status.size(), 1u) << reply.body;
        if (c.names.empty()) {
            EXPECT_TRUE(status[0].starts_with("Nessuna voce trovata.")) << status[0];
        }
    }
}

TEST_F(SearchPagesTest, ValuesTypedComeBackInTheFormWithTheErrorBesideItsField)
{
    struct Case {
        const char* name;
        std::string target;
        // The field's id, the value it shows, and the message beside it.
        std::string field;
        std::string value;
        std::string error;
    };
    const Case cases[] = {
        {"empty surname", "/cerca/nome?cognome=&nome=Mario&dove=Roma", "nome-cognome", "",
         "Il campo Cognome non pu\xC3\xB2 essere vuoto."},
        {"surname of blanks", "/cerca/nome?cognome=+++&nome=&dove=Roma", "nome-cognome", "   ",
         "Il campo Cognome non pu\xC3\xB2 essere vuoto."},
        {"empty place", "/cerca/nome?cognome=Rossi&nome=&dove=", "nome-dove", "",
         "Il campo Localit\xC3\xA0 non pu\xC3\xB2 essere vuoto."},
        {"empty street", "/cerca/indirizzo?indirizzo=&civico=&dove=Roma", "indirizzo-indirizzo", "",
         "Il campo Indirizzo non pu\xC3\xB2 essere vuoto."},
        {"house number with a letter", "/cerca/indirizzo?indirizzo=Via+Roma&civico=12%2FA&dove=Roma",
         "indirizzo-civico", "12/A",
         "Il numero civico deve essere un numero intero, senza lettere n\xC3\xA9 barre: per 12/A scrivere 12."},
        {"no number", "/cerca/numero?numero=", "numero-numero", "", "Numero di telefono non specificato."},
        {"letters in the number", "/cerca/numero?numero=06+CIAO", "numero-numero", "06 CIAO",
         "Il numero pu\xC3\xB2 contenere solo cifre, spazi e i segni + ( ) . / -."},
        {"another country's number", "/cerca/numero?numero=%2B44+20+7946+0000", "numero-numero", "+44 20 7946 0000",
         "Il numero non \xC3\xA8 italiano: il prefisso internazionale dell'Italia \xC3\xA8 +39."},
        {"another country's number after 00", "/cerca/numero?numero=0033+1+23456789", "numero-numero",
         "0033 1 23456789", "Il numero non \xC3\xA8 italiano: il prefisso internazionale dell'Italia \xC3\xA8 +39."},
        {"too short a number", "/cerca/numero?numero=06+12", "numero-numero", "06 12",
         "Un numero italiano ha da 6 a 11 cifre, prefisso compreso: qui ne sono scritte 4."},
        {"neither fixed nor mobile", "/cerca/numero?numero=5551234567", "numero-numero", "5551234567",
         "Un numero italiano inizia con 0 se \xC3\xA8 di rete fissa e con 3 se \xC3\xA8 mobile."},
        {"a character Windows-1252 lacks", "/cerca/nome?cognome=%CE%A8ossi&nome=&dove=Roma", "nome-cognome",
         "\xCE\xA8ossi",
         "Il campo Cognome o ragione sociale contiene \xC2\xAB\xCE\xA8\xC2\xBB, un carattere che l'elenco non "
         "pu\xC3\xB2 contenere: sostituirlo con una lettera dell'alfabeto italiano."},
        {"Windows-1252 bytes, not UTF-8", "/cerca/nome?cognome=Rossi&nome=&dove=San+Don%E0", "nome-dove",
         "San Don\xC3\xA0", "Il campo Localit\xC3\xA0 contiene byte che non formano un testo UTF-8: riscriverlo."},
        {"a control character", "/cerca/indirizzo?indirizzo=Via%00Roma&civico=&dove=Roma", "indirizzo-indirizzo",
         std::string("Via\0Roma", 8), "Il campo Indirizzo contiene un carattere di controllo: riscriverlo."},
        {"too long", "/cerca/nome?cognome=Rossi&nome=" + std::string(kMaxValueBytes + 1, 'a') + "&dove=Roma",
         "nome-nome", std::string(kMaxValueBytes + 1, 'a'),
         "Il campo Nome \xC3\xA8 troppo lungo: sono ammessi al massimo 200 caratteri."},
        {"too many words", "/cerca/indirizzo?indirizzo=a+b+c+d+e+f+g+h+i&civico=&dove=Roma", "indirizzo-indirizzo",
         "a b c d e f g h i", "Il campo Indirizzo contiene troppe parole: ne sono ammesse al massimo 8."},
        {"every Windows-1252 character typed",
         "/cerca/nome?cognome=Rossi&nome=" + PercentEncode(EveryCharacter()) + "&dove=Roma", "nome-nome",
         EveryCharacter(), "Il campo Nome \xC3\xA8 troppo lungo: sono ammessi al massimo 200 caratteri."},
        {"markup typed", "/cerca/nome?cognome=%22%3E%3Cscript%3Ealert(1)%3C%2Fscript%3E&nome=&dove=", "nome-cognome",
         "\"><script>alert(1)</script>", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PageReply reply = Fetch(c.target);
        ASSERT_EQ(reply.status, 200u);
        const std::smatch input = [&] {
            std::smatch match;
            std::regex_search(reply.body, match, std::regex("<input id=\"" + c.field + "\"[^>]*>"));
            return match;
        }();
        ASSERT_FALSE(input.empty()) << reply.body;
        const std::string tag = input.str();
        std::smatch value;
        ASSERT_TRUE(std::regex_search(tag, value, std::regex("value=\"([^\"]*)\""))) << tag;
        EXPECT_EQ(Unescaped(value[1]), c.value);
        if (c.error.empty()) {
            EXPECT_EQ(tag.find("aria-invalid"), std::string::npos) << tag;
        } else {
            EXPECT_NE(tag.find("aria-invalid=\"true\" aria-describedby=\"" + c.field + "-errore\""), std::string::npos)
                << tag;
            EXPECT_NE(reply.body.find("<p class=\"errore\" id=\"" + c.field + "-errore\">" + c.error + "</p>"),
                      std::string::npos)
                << reply.body;
            EXPECT_TRUE(Contents(reply.body, "h3").empty()) << "a form with errors searches nothing";
        }
        const std::vector<std::string> elements = ElementNames(reply.body);
        EXPECT_EQ(std::find(elements.begin(), elements.end(), "script"), elements.end());
    }
}

TEST_F(SearchPagesTest, StoredMarkupAndEveryWindows1252CharacterComeBackAsText)
{
    const std::vector<Entry> hostile = HostileEntries();
    for (const Entry& entry : hostile) {
        for (const std::string& target : {"/cerca/nome?cognome=" + PercentEncode(entry.surname) + "&nome=&dove=Roma",
                                          "/cerca/nome/voce?cognome=" + PercentEncode(entry.surname) +
                                              "&nome=&dove=Roma&voce=" + EntryKey(entry)}) {
            SCOPED_TRACE(target);
            const PageReply reply = Fetch(target);
            ASSERT_EQ(reply.status, 200u);
            EXPECT_EQ(reply.Header("Content-Security-Policy"), kPolicy);
            const std::vector<std::string> elements = ElementNames(reply.body);
            for (const char* forbidden : {"script", "b", "i"}) {
                EXPECT_EQ(std::find(elements.begin(), elements.end(), forbidden), elements.end()) << forbidden;
            }
            EXPECT_EQ(reply.body.find("href=\"javascript:"), std::string::npos);
            EXPECT_EQ(reply.body.find("javascript:alert(1)") != std::string::npos,
                      entry.street == "javascript:alert(1)");
            // Each text, unescaped, is the entry's own, whole.
            const std::string name = entry.surname + " " + entry.givenName;
            const std::string shown = Unescaped(reply.body);
            EXPECT_NE(shown.find(name), std::string::npos) << reply.body;
            EXPECT_NE(shown.find(entry.street + " " + entry.houseNumber), std::string::npos) << reply.body;
        }
    }
}

TEST_F(SearchPagesTest, MoreThanAHundredShowsAHundredAndAsksToNarrowWithNoWayToTheRest)
{
    const PageReply reply = Fetch("/cerca/nome?cognome=Bianchi&nome=&dove=Torino");
    ASSERT_EQ(reply.status, 200u);
    EXPECT_EQ(Contents(reply.body, "h3").size(), kMaxRecords);
    EXPECT_NE(
        reply.body.find("<p role=\"status\" class=\"esito\">Le voci trovate sono pi\xC3\xB9 di 100: sono mostrate "
                        "le prime 100. Per trovare le altre, aggiungere il nome o indicare una localit\xC3\xA0 "
                        "pi\xC3\xB9 precisa.</p>"),
        std::string::npos)
        << reply.body;
    for (const char* paging : {"pagina=", "offset", "dopo=", "rel=\"next\""}) {
        EXPECT_EQ(reply.body.find(paging), std::string::npos) << paging;
    }
    const std::size_t hundred =
        Contents(Fetch("/cerca/nome?cognome=Bianchi&nome=&dove=Torino&pagina=2").body, "h3").size();
    EXPECT_EQ(hundred, kMaxRecords) << "no parameter reaches past the first hundred";
    EXPECT_EQ(Contents(Fetch("/cerca/indirizzo?indirizzo=Via+Po&civico=&dove=Torino").body, "h3").size(), kMaxRecords);
}

TEST_F(SearchPagesTest, AnEntryIsReachedOnlyThroughASearchThatFindsIt)
{
    // Anna Maria refused the reverse lookup: her page comes through a name search, never through her number.
    EXPECT_EQ(Fetch("/cerca/nome/voce?cognome=Rossi&nome=Anna&dove=Roma&voce=067654321").status, 200u);
    EXPECT_EQ(Fetch("/cerca/numero/voce?numero=067654321&voce=067654321").status, 404u);
    EXPECT_EQ(Fetch("/cerca/numero/voce.vcf?numero=067654321&voce=067654321").status, 404u);
    // Another entry's number beside a search that does not find it.
    EXPECT_EQ(Fetch("/cerca/nome/voce?cognome=Rossi&nome=&dove=Roma&voce=021112223").status, 404u);
    EXPECT_EQ(Fetch("/cerca/nome/voce?cognome=&nome=&dove=&voce=061234567").status, 404u);
}

TEST_F(SearchPagesTest, AnEntrysPageDialsMapsAndSavesIt)
{
    const PageReply reply = Fetch("/cerca/nome/voce?cognome=D%27Amico&nome=&dove=VE&voce=0421555123");
    ASSERT_EQ(reply.status, 200u);
    EXPECT_NE(reply.body.find("<h1>D'Amico Niccol\xC3\xB2</h1>"), std::string::npos) << reply.body;
    EXPECT_NE(reply.body.find("<a href=\"tel:+390421555123\">0421 555123</a>"), std::string::npos);
    EXPECT_NE(reply.body.find("<a href=\"https://www.openstreetmap.org/search?query=Via%20dell%27Orto%207%2C%2030027%"
                              "20San%20Don%C3%A0%20di%20Piave\">"),
              std::string::npos)
        << reply.body;
    EXPECT_NE(reply.body.find("<a href=\"/cerca/nome/voce.vcf?cognome=D%27Amico&amp;nome=&amp;dove=VE&amp;voce="
                              "0421555123\" type=\"text/vcard\">Salva nel telefono</a>"),
              std::string::npos)
        << reply.body;
    const PageReply card = Fetch("/cerca/nome/voce.vcf?cognome=D%27Amico&nome=&dove=VE&voce=0421555123");
    EXPECT_EQ(card.Header("Content-Type"), "text/vcard; charset=utf-8");
    EXPECT_EQ(card.Header("Content-Disposition"),
              "attachment; filename=\"voce.vcf\"; filename*=UTF-8''D%27Amico%20Niccol%C3%B2.vcf");
    EXPECT_TRUE(card.body.starts_with("BEGIN:VCARD\r\nVERSION:4.0\r\n")) << card.body;
}

TEST_F(SearchPagesTest, AnErasedEntryLeavesEveryPageAtOnce)
{
    const std::string results = "/cerca/nome?cognome=Rossi&nome=Mario&dove=Roma";
    ASSERT_EQ(Contents(Fetch(results).body, "h3").size(), 1u);
    {
        SqliteStore store(database.Path(), SqliteDb::Mode::existing);
        ASSERT_TRUE(store.Remove("06 1234567"));
    }
    EXPECT_TRUE(Contents(Fetch(results).body, "h3").empty());
    EXPECT_TRUE(Contents(Fetch("/cerca/numero?numero=061234567").body, "h3").empty());
    EXPECT_TRUE(Contents(Fetch("/cerca/indirizzo?indirizzo=Via+Roma&civico=12&dove=Roma").body, "h3").empty());
    EXPECT_EQ(Fetch("/cerca/nome/voce?cognome=Rossi&nome=Mario&dove=Roma&voce=061234567").status, 404u);
    EXPECT_EQ(Fetch("/cerca/nome/voce.vcf?cognome=Rossi&nome=Mario&dove=Roma&voce=061234567").status, 404u);
}

TEST_F(SearchPagesTest, TheLogNamesThePageNeverWhatWasLookedUpAndTheMetricsCountPagesByKind)
{
    Fetch("/");
    Fetch("/cerca/nome?cognome=Rossi&nome=&dove=Roma");
    Fetch("/cerca/nome?cognome=Rossi&nome=&dove=Milano");
    Fetch("/cerca/numero?numero=0421555123");
    Fetch("/cerca/nome/voce?cognome=Rossi&nome=Mario&dove=Roma&voce=061234567");
    Fetch("/cerca/nome/voce.vcf?cognome=Rossi&nome=Mario&dove=Roma&voce=061234567");
    const std::string metrics = Fetch("/metrics").body;
    service.reset();
    const std::string lines = log.str();
    for (const char* secret : {"Rossi", "Milano", "0421555123", "061234567", "?"}) {
        EXPECT_EQ(lines.find(secret), std::string::npos) << secret << "\n" << lines;
    }
    for (const char* logged : {"GET / 200", "GET /cerca/nome 200", "GET /cerca/numero 200", "GET /cerca/nome/voce 200",
                               "GET /cerca/nome/voce.vcf 200"}) {
        EXPECT_NE(lines.find(logged), std::string::npos) << logged << "\n" << lines;
    }
    for (const char* sample :
         {"rubricon_directory_pages_total{kind=\"home\"} 1\n", "rubricon_directory_pages_total{kind=\"name\"} 2\n",
          "rubricon_directory_pages_total{kind=\"number\"} 1\n", "rubricon_directory_pages_total{kind=\"address\"} 0\n",
          "rubricon_directory_pages_total{kind=\"entry\"} 1\n", "rubricon_directory_pages_total{kind=\"card\"} 1\n",
          "rubricon_directory_searches_total{kind=\"name\"} 0\n"}) {
        EXPECT_NE(metrics.find(sample), std::string::npos) << sample << metrics;
    }
}

} // namespace
} // namespace rubricon::directory::test
