#include "engine/contacts/vcard.h"

#include "engine/text/cp1252.h"

#include <cctype>

namespace rubricon {

namespace {

constexpr std::size_t kLongestLine = 75;

// A text value, with the characters that the format gives a meaning escaped.
std::string Escaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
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

// One content line, folded so that no line passes 75 octets and no UTF-8 character is cut.
std::string Line(const std::string& text)
{
    std::string folded;
    std::size_t lineLength = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t length = 1;
        while (i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80) {
            ++length;
        }
        if (lineLength + length > kLongestLine) {
            folded += "\r\n ";
            // The space that starts a continuation counts in its line.
            lineLength = 1;
        }
        folded.append(text, i, length);
        lineLength += length;
        i += length;
    }
    return folded + "\r\n";
}

// "Bologna (BO)" as the town and its province.
std::pair<std::string, std::string> TownAndProvince(const std::string& town)
{
    const auto open = town.rfind(" (");
    if (open == std::string::npos || !town.ends_with(')') || town.size() - open != 5) {
        return {town, ""};
    }
    return {town.substr(0, open), town.substr(open + 2, 2)};
}

// The number as a tel: URI, international: an Italian fixed line keeps its 0 after +39.
std::string TelUri(const std::string& phone)
{
    std::string digits;
    for (const char c : phone) {
        if (std::isdigit(static_cast<unsigned char>(c)) != 0) {
            digits += c;
        }
    }
    if (phone.find('+') != std::string::npos) {
        return "tel:+" + digits;
    }
    if (digits.starts_with("00")) {
        return "tel:+" + digits.substr(2);
    }
    return "tel:+39" + digits;
}

} // namespace

std::string VCard(const VCardFields& fields)
{
    std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    card += Line("FN:" + Escaped(fields.formattedName));
    card += Line("N:" + Escaped(fields.surname) + ";" + Escaped(fields.givenName) + ";;;");
    if (!fields.street.empty() || !fields.town.empty() || !fields.province.empty() || !fields.cap.empty()) {
        card += Line("ADR:;;" + Escaped(fields.street) + ";" + Escaped(fields.town) + ";" + Escaped(fields.province) +
                     ";" + Escaped(fields.cap) + ";Italia");
    }
    if (!fields.tel.empty()) {
        card += Line(std::string("TEL;VALUE=uri") + (fields.voice ? ";TYPE=voice" : "") + ":" + fields.tel);
    }
    return card + "END:VCARD\r\n";
}

std::string ContactVCard(const Contact& contact)
{
    const auto [town, province] = TownAndProvince(contact.town);
    VCardFields fields;
    fields.formattedName = Cp1252ToUtf8(contact.name);
    fields.surname = fields.formattedName;
    fields.street = Cp1252ToUtf8(contact.address);
    fields.town = Cp1252ToUtf8(town);
    fields.province = Cp1252ToUtf8(province);
    fields.cap = Cp1252ToUtf8(contact.cap);
    if (!contact.phone.empty()) {
        fields.tel = TelUri(contact.phone);
    }
    return VCard(fields);
}

} // namespace rubricon
