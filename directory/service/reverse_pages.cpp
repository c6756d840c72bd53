#include "directory/service/reverse_pages.h"

#include "directory/service/html_text.h"
#include "directory/service/query_string.h"
#include "directory/service/service_text.h"
#include "engine/text/cp1252.h"

#include <string_view>

namespace rubricon::directory {

namespace {

// The reader drops line ends and stops at Ctrl-Z: a blank in their place, in
// an entry the import let through before it refused them, keeps the rest of the page readable.
char Readable(char c)
{
    return c == '\r' || c == '\n' || c == '\x1A' ? ' ' : c;
}

// The reader shows the name exactly as cut, undoing no entity: "&", quotes
// and ">" stay bare so that "Rossi & Figli" and "Bar \"Da Mario\"" read right.
// Only "<" is escaped, as HTML needs; the import refuses it.
std::string NameText(std::string_view cp1252)
{
    std::string escaped;
    for (const char c : cp1252) {
        escaped += c == '<' ? std::string("&lt;") : std::string(1, Readable(c));
    }
    return escaped;
}

// The reader turns "&amp;" back into "&" in the address and undoes nothing
// else, so only "&" and the "<" that HTML needs are escaped.
std::string AddressText(std::string_view cp1252)
{
    std::string escaped;
    for (const char c : cp1252) {
        escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, Readable(c));
    }
    return escaped;
}

// The reader ends the street at the first comma and finds the postal code and
// town at fixed offsets after it: a comma in a street the import let through
// before it refused them becomes a blank, so that the rest still reads right.
std::string StreetText(std::string_view cp1252)
{
    std::string street(cp1252);
    for (char& c : street) {
        if (c == ',') {
            c = ' ';
        }
    }
    return AddressText(street);
}

std::string Parameter(const std::map<std::string, std::string>& parameters, const std::string& key)
{
    const auto found = parameters.find(key);
    return found == parameters.end() ? std::string() : found->second;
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
    const std::string mapQuery = "?ind=" + PercentEncode(ToCp1252(street)) + "&amp;cap=" + PercentEncode(entry->cap) +
                                 "&amp;loc=" + PercentEncode(ToCp1252(town));
    page += "<div class=\"result-item\"><div class=\"result-head\"><h3>1. " + NameText(ToCp1252(name)) +
            "<!--Rank=1--></h3></div>\r\n";
    page += "<div class=\"result-box-col\"><div><strong>" + StreetText(ToCp1252(street)) + ", " +
            AddressText(ToCp1252(entry->cap)) + " " + AddressText(ToCp1252(town)) + "</strong></div>\r\n";
    page += "<div>Tel. " + HtmlEscape(ToCp1252(entry->prefix + " " + entry->number)) + "</div>\r\n";
    page +=
        "<ul><li><a href=\"map.aspx" + mapQuery + "\" class=\"result-link-map\">Mappa</a></li></ul></div></div>\r\n";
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

} // namespace rubricon::directory
