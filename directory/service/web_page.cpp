/*
 * Builds the HTML frame, the stylesheet and the search description that the public pages rely on.
 * WebPage wraps a page's own markup in the shared head, header and footer, and its head links to
 * the addresses where the other two texts are expected. All three functions return fresh strings
 * and keep no state, so they can be called from several threads at once.
 */
#include "directory/service/web_page.h"

#include "directory/service/html_text.h"

namespace rubricon::directory {

// main goes into the page unchanged, so its builder must already have escaped any entry or query
// text in it.
std::string WebPage(const std::string& title, Indexing indexing, const std::string& main)
{
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"it\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    // Nothing is written for allowed, because crawlers take a page without this tag as one they
    // may list.
    if (indexing == Indexing::refused) {
        page += "<meta name=\"robots\" content=\"noindex\">\n";
    }
    // The title is escaped here, so callers pass it raw: an "&" already written as an entity would
    // be escaped twice and show up as "&amp;" in the tab.
    page += "<title>" + HtmlEscape(title) + "</title>\n<link rel=\"stylesheet\" href=\"" + kStyleSheetPath +
            "\">\n<link rel=\"search\" type=\"application/opensearchdescription+xml\" href=\"/opensearch.xml\" "
            "title=\"Rubricon: numero di telefono\">\n</head>\n<body>\n"
            "<header><p class=\"sito\"><a href=\"/\">Rubricon</a> <span>elenco telefonico</span></p></header>\n"
            "<main>\n";
    page += main;
    // \xC2\xB7 is the middle dot in UTF-8, matching the charset declared in the head. The space
    // after it also ends the escape, since a hex escape takes in every hex digit that follows.
    page +=
        "</main>\n<footer><p><a href=\"/downloads.php\">Scarica il programma Rubricon</a> \xC2\xB7 "
        "<a href=\"/donazioni.php\">Sostieni Rubricon</a></p></footer>\n</body>\n</html>\n";
    return page;
}

// Colours are custom properties on :root, and the dark scheme redefines only those, so a rule
// below that names a colour directly would not follow the scheme. A new colour needs a value in
// both blocks. Sizes are in rem and grow with the reader's font size: 2.75rem is 44 pixels at a 16
// pixel root. The raw string ends at the first closing parenthesis followed by a double quote, so
// the sheet must not contain that pair.
std::string StyleSheet()
{
    // Contrasts checked for WCAG 2.2 AA in both schemes; no fonts fetched, the system's own.
    return R"(:root { color-scheme: light dark; --testo: #1b1b1b; --fondo: #ffffff; --tenue: #4a4a4a;
  --collegamento: #0b4fb3; --errore: #a4161a; --bordo: #5c5c5c; --riquadro: #f2f4f7; --fuoco: #0b4fb3; }
@media (prefers-color-scheme: dark) {
  :root { --testo: #ececec; --fondo: #121417; --tenue: #c2c2c2; --collegamento: #9cc3ff; --errore: #ffb4ab;
    --bordo: #a0a0a0; --riquadro: #1f2329; --fuoco: #9cc3ff; }
}
* { box-sizing: border-box; }
html { font-family: system-ui, sans-serif; font-size: 100%; line-height: 1.5; }
body { margin: 0 auto; max-width: 48rem; padding: 0 1rem 2rem; color: var(--testo); background: var(--fondo);
  overflow-wrap: anywhere; }
a { color: var(--collegamento); }
a, button, input { min-height: 1.5rem; }
:focus-visible { outline: 3px solid var(--fuoco); outline-offset: 2px; }
header .sito { font-size: 1.25rem; margin: 1rem 0; }
header .sito a { font-weight: bold; display: inline-block; padding: 0.25rem 0; }
header .sito span { color: var(--tenue); }
h1 { font-size: 1.75rem; line-height: 1.2; }
h2 { font-size: 1.25rem; margin: 0 0 0.5rem; }
search { display: block; background: var(--riquadro); border-radius: 0.5rem; padding: 1rem; margin: 1rem 0; }
form { display: grid; gap: 0.75rem; }
label { display: block; font-weight: bold; }
input { display: block; width: 100%; font: inherit; padding: 0.5rem; min-height: 2.75rem; color: var(--testo);
  background: var(--fondo); border: 2px solid var(--bordo); border-radius: 0.25rem; }
input[aria-invalid="true"] { border-color: var(--errore); }
button { justify-self: start; font: inherit; font-weight: bold; min-height: 2.75rem; min-width: 6rem;
  padding: 0.5rem 1.25rem; border: 2px solid var(--collegamento); border-radius: 0.25rem;
  color: var(--fondo); background: var(--collegamento); cursor: pointer; }
.errore { color: var(--errore); font-weight: bold; margin: 0.25rem 0 0; }
.esito { font-weight: bold; }
.voci { list-style: none; padding: 0; margin: 0; }
.voci li { border-top: 1px solid var(--bordo); padding: 0.75rem 0; }
.voci h3 { font-size: 1.1rem; margin: 0; }
.voci h3 a, .azioni a, footer a { display: inline-block; padding: 0.25rem 0; }
.voci p, .voce p { margin: 0.25rem 0; }
.azioni { list-style: none; padding: 0; display: flex; flex-wrap: wrap; gap: 0.5rem 1.5rem; }
.avviso { border-left: 4px solid var(--errore); padding-left: 0.75rem; }
footer { border-top: 1px solid var(--bordo); margin-top: 2rem; color: var(--tenue); }
)";
}

// The browser puts the typed text in place of {searchTerms}: 061234567 asks for
// /cerca/numero?numero=061234567. The parameter name and the path must stay those that the number
// search answers to.
std::string OpenSearchDescription()
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<OpenSearchDescription xmlns=\"http://a9.com/-/spec/opensearch/1.1/\">\n"
           "<ShortName>Rubricon</ShortName>\n"
           "<Description>Chi ha questo numero di telefono? Ricerca nell'elenco di Rubricon</Description>\n"
           "<InputEncoding>UTF-8</InputEncoding>\n"
           "<Url type=\"text/html\" method=\"get\" template=\"/cerca/numero?numero={searchTerms}\"/>\n"
           "</OpenSearchDescription>\n";
}

} // namespace rubricon::directory
