#include "directory/service/vcard.h"

#include "directory/service/search_pages.h"

#include <algorithm>

namespace rubricon::directory {

namespace {

constexpr std::size_t kLineOctets = 75;

// A text value: backslash, comma, semicolon and line ends are the format's own.
std::string Text(std::string_view value)
{
    std::string escaped;
    for (const char c : value) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case ',': escaped += "\\,"; break;
        case ';': escaped += "\\;"; break;
        case '\n': escaped += "\\n"; break;
        case '\r': break;
        default: escaped += c;
        }
    }
    return escaped;
}

// One content line, folded so that no line passes 75 octets and no UTF-8 character is split.
std::string Line(const std::string& content)
{
    std::string folded;
    std::size_t lineOctets = 0;
    for (std::size_t at = 0; at < content.size();) {
        const auto lead = static_cast<unsigned char>(content[at]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        length = std::min(length, content.size() - at);
        if (lineOctets + length > kLineOctets) {
            // The blank that starts a continuation line counts among its octets.
            folded += "\r\n ";
            lineOctets = 1;
        }
        folded.append(content, at, length);
        lineOctets += length;
        at += length;
    }
    return folded + "\r\n";
}

} // namespace

std::string EntryVcard(const Entry& entry)
{
    const std::string name = entry.givenName.empty() ? entry.surname : entry.givenName + " " + entry.surname;
    const std::string street = entry.houseNumber.empty() ? entry.street : entry.street + " " + entry.houseNumber;
    std::string card = Line("BEGIN:VCARD") + Line("VERSION:4.0");
    card += Line("FN:" + Text(name));
    card += Line("N:" + Text(entry.surname) + ";" + Text(entry.givenName) + ";;;");
    card += Line("ADR:;;" + Text(street) + ";" + Text(entry.town) + ";" + Text(entry.province) + ";" + Text(entry.cap) +
                 ";Italia");
    card += Line("TEL;VALUE=uri;TYPE=voice:tel:+39" + EntryKey(entry));
    return card + Line("END:VCARD");
}

} // namespace rubricon::directory
