#include "engine/pages/reverse_page_reader.h"

#include "engine/text/errors.h"
#include "engine/text/text_rules.h"

#include <string_view>

namespace rubricon {

namespace {

constexpr std::string_view kNoResultPhrase = "Non ci sono risultati";
constexpr std::string_view kNameMarker = "<div class=\"result-item\"><div class=\"result-head\"><h3>1. ";
constexpr std::string_view kNameEndMarker = "<!--Rank=";
constexpr std::string_view kAddressMarker = "<div class=\"result-box-col\"><div><strong>";
constexpr std::string_view kAddressEndMarker = "\" class=\"result-link-map\"";
constexpr std::string_view kTownEndMarker = "</strong></div>";
constexpr std::string_view kMapMarker = "<ul><li><a href=\"map.aspx";

// The cuts below are fixed offsets from these lengths; the site's layout fixes them.
static_assert(kNameMarker.size() == 57);
static_assert(kAddressMarker.size() == 41);
static_assert(kMapMarker.size() == 25);

constexpr const char* kNotListed = "Numero telefonico non presente in elenco oppure non valido";

std::string FindName(std::string_view page)
{
    // Both markers are searched from the start of the page, so a misplaced end gives a negative count.
    const long long start = TextPos(kNameMarker, page) + static_cast<long long>(kNameMarker.size());
    const long long end = TextPos(kNameEndMarker, page);
    return TextCopy(page, start, end - start);
}

void FindAddress(std::string_view page, std::string_view mapBase, Contact& contact)
{
    const long long start = TextPos(kAddressMarker, page) + static_cast<long long>(kAddressMarker.size());
    const long long end = TextPos(kAddressEndMarker, page);
    const std::string address = ReplaceAll(TextCopy(page, start, end - start), "&amp;", "&");

    // Blank, five-character postal code, blank: the town starts eight after the comma.
    const long long comma = TextPos(",", address);
    contact.address = TextTrim(TextCopy(address, 0, comma - 1));
    contact.cap = TextTrim(TextCopy(address, comma + 2, 5));
    const long long townEnd = TextPos(kTownEndMarker, address);
    contact.town = TextTrim(TextCopy(address, comma + 8, townEnd - (comma + 8)));

    // From the "m" of "map.aspx" to the end of the address text.
    const long long map = TextPos(kMapMarker, address);
    const auto length = static_cast<long long>(address.size());
    contact.mapLink = std::string(mapBase) + TextCopy(address, map + 17, length - map - 16);
}

} // namespace

ReversePage ReadReversePage(std::string_view page, std::string_view mapBase)
{
    if (TextPos(kNoResultPhrase, page) != 0) {
        throw NotListed(kNotListed);
    }
    ReversePage read;
    read.hadResult = TextPos(kNameMarker, page) != 0 || TextPos(kAddressMarker, page) != 0;
    read.contact.name = FindName(page);
    FindAddress(page, mapBase, read.contact);
    return read;
}

} // namespace rubricon
