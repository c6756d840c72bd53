#include "directory/service/reverse_pages.h"

#include "directory/service/query_string.h"
#include "directory/service/service_text.h"
#include "engine/cp1252.h"

namespace rubricon::directory {

namespace {

std::string PageStart(const std::string& title)
{
    return "<!DOCTYPE html>\r\n<html lang=\"it\"><head><meta charset=\"windows-1252\">\r\n<title>" + title +
           "</title></head>\r\n<body>\r\n";
}

const char* const kPageEnd = "</body></html>\r\n";

// The reader takes everything up to the first comma as the street, and the
// town from a fixed offset after it: no comma or extra blank may come earlier.
std::string LinePiece(std::string_view utf8)
{
    std::string piece = ToCp1252(utf8);
    for (char& c : piece) {
        if (c == ',') {
            c = ' ';
        }
    }
    return piece;
}

// The reader shows the name as cut, entities and all: "&" stays bare so
// that "Rossi & Figli" reads right, and only markup is escaped.
std::string MarkupEscape(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        escaped += c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
    }
    return escaped;
}

std::string Parameter(const std::map<std::string, std::string>& parameters, const std::string& key)
{
    const auto found = parameters.find(key);
    return found == parameters.end() ? std::string() : found->second;
}

// Text for an HTML element or attribute value.
std::string HtmlEscape(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// 250000 as Italians write it: 250.000.
std::string WithThousandsDots(std::int64_t number)
{
    std::string digits = std::to_string(number);
    const std::size_t first = digits.front() == '-' ? 1 : 0;
    for (std::size_t at = digits.size(); at > first + 3; at -= 3) {
        digits.insert(at - 3, ".");
    }
    return digits;
}

} // namespace

std::string InversePage(const std::optional<Entry>& entry)
{
    std::string page = PageStart("Ricerca inversa");
    if (!entry) {
        return page + "<p class=\"no-results\">Non ci sono risultati per questo numero.</p>\r\n" + kPageEnd;
    }
    std::string name = entry->surname;
    if (!entry->givenName.empty()) {
        name += " " + entry->givenName;
    }
    std::string street = entry->street;
    if (!entry->houseNumber.empty()) {
        street += " " + entry->houseNumber;
    }
    const std::string town = entry->town + " (" + entry->province + ")";
    const std::string mapQuery = "?ind=" + PercentEncode(ToCp1252(street)) + "&amp;cap=" +
                                 PercentEncode(entry->cap) + "&amp;loc=" + PercentEncode(ToCp1252(town));
    page += "<div class=\"result-item\"><div class=\"result-head\"><h3>1. " + MarkupEscape(ToCp1252(name)) +
            "<!--Rank=1--></h3></div>\r\n";
    page += "<div class=\"result-box-col\"><div><strong>" + HtmlEscape(LinePiece(street)) + ", " +
            HtmlEscape(ToCp1252(entry->cap)) + " " + HtmlEscape(LinePiece(town)) + "</strong></div>\r\n";
    page += "<div>Tel. " + HtmlEscape(ToCp1252(entry->prefix + " " + entry->number)) + "</div>\r\n";
    page += "<ul><li><a href=\"map.aspx" + mapQuery + "\" class=\"result-link-map\">Mappa</a></li></ul></div></div>\r\n";
    return page + kPageEnd;
}

std::string MapPage(const std::map<std::string, std::string>& parameters)
{
    const std::string address =
        Parameter(parameters, "ind") + ", " + Parameter(parameters, "cap") + " " + Parameter(parameters, "loc");
    std::string page = PageStart("Mappa");
    page += "<h1>" + HtmlEscape(address) + "</h1>\r\n";
    page += "<p><a href=\"https://www.openstreetmap.org/search?query=" + PercentEncode(Cp1252ToUtf8(address)) +
            "\">Apri la mappa su OpenStreetMap</a></p>\r\n";
    return page + kPageEnd;
}

std::string HomePage(std::int64_t entries)
{
    std::string page = PageStart("Rubricon - Servizio elenchi");
    page += "<h1>Rubricon</h1>\r\n";
    page += "<p>Questo &egrave; il servizio elenchi di Rubricon, il programma per cercare persone e aziende negli "
            "elenchi telefonici italiani. Risponde alle ricerche per nominativo, per indirizzo e per numero di "
            "telefono che il programma gli rivolge.</p>\r\n";
    page += "<p>L'elenco contiene " + WithThousandsDots(entries) + (entries == 1 ? " voce" : " voci") + ".</p>\r\n";
    page += "<ul>\r\n<li><a href=\"/downloads.php\">Scarica Rubricon</a></li>\r\n"
            "<li><a href=\"/donazioni.php\">Sostieni Rubricon con una donazione</a></li>\r\n</ul>\r\n";
    return page + kPageEnd;
}

std::string DownloadsPage(const std::string& latestVersion)
{
    std::string page = PageStart("Rubricon - Download");
    page += "<h1>Rubricon " + HtmlEscape(latestVersion) + "</h1>\r\n";
    page += "<p>L'ultima versione di Rubricon &egrave; la " + HtmlEscape(latestVersion) +
            ". Per installarla, scaricare il codice sorgente del progetto e seguire le istruzioni del file "
            "README.</p>\r\n";
    return page + kPageEnd;
}

std::string DonationsPage()
{
    std::string page = PageStart("Rubricon - Donazioni");
    page += "<h1>Sostieni Rubricon</h1>\r\n";
    page += "<p>Rubricon &egrave; gratuito e funziona al 100% anche senza donazioni. Chi desidera sostenerne lo "
            "sviluppo pu&ograve; farlo, anche in forma anonima, tramite il sito ufficiale del progetto.</p>\r\n";
    return page + kPageEnd;
}

} // namespace rubricon::directory
