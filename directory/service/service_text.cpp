/*
 * Turns search results into the text of the directory reply. DirectoryReply has RecordText lay out
 * each entry as a UTF-8 line, then passes that line through ToCp1252 before joining it to the
 * others, so the joined reply is Windows-1252 throughout. The functions keep no state between
 * calls.
 */
#include "directory/service/service_text.h"

#include "engine/text/cp1252.h"

#include <optional>

namespace rubricon::directory {

std::string ToCp1252(std::string_view utf8)
{
    // Text that converts as a whole needs only this call; the loop below handles the rest piece by
    // piece.
    if (std::optional<std::string> whole = Utf8ToCp1252(utf8)) {
        return *whole;
    }
    std::string converted;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // The lead byte gives the length of the sequence: 0xC3 starts two bytes, 0xE2 three, 0xF0
        // four.
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(utf8[pos]);
        if (lead >= 0xF0) {
            length = 4;
        } else if (lead >= 0xE0) {
            length = 3;
        } else if (lead >= 0xC0) {
            length = 2;
        }
        const std::optional<std::string> one = Utf8ToCp1252(utf8.substr(pos, length));
        converted += one ? *one : std::string("?");
        pos += one ? length : 1;
    }
    return converted;
}

std::string RecordText(const Entry& entry)
{
    // Built in one string: a reply holds up to a hundred of these.
    std::string text;
    // The 16 covers the separators when both optional parts are present: 1 + 3 + 1 + 3 + 1 + 2 + 4
    // + 1.
    text.reserve(entry.surname.size() + entry.givenName.size() + entry.street.size() + entry.houseNumber.size() +
                 entry.cap.size() + entry.town.size() + entry.province.size() + entry.prefix.size() +
                 entry.number.size() + 16);
    text += entry.surname;
    if (!entry.givenName.empty()) {
        text += ' ';
        text += entry.givenName;
    }
    text += " - ";
    text += entry.street;
    if (!entry.houseNumber.empty()) {
        text += ' ';
        text += entry.houseNumber;
    }
    text += " - ";
    text += entry.cap;
    text += ' ';
    text += entry.town;
    text += " (";
    text += entry.province;
    text += ") - ";
    text += entry.prefix;
    text += ' ';
    text += entry.number;
    return text;
}

std::string DirectoryReply(const SearchResult& result, std::size_t limit)
{
    // Tested before cut, so an empty list gives NORES even when cut is set.
    if (result.entries.empty()) {
        return "NORES";
    }
    std::string reply;
    for (const Entry& entry : result.entries) {
        if (!reply.empty()) {
            reply += "~~~~";
        }
        reply += ToCp1252(RecordText(entry));
    }
    if (result.cut) {
        // Pure ASCII, so it can follow the converted records as it is.
        reply += "~~~~Elenco limitato ai primi " + std::to_string(limit) +
                 " risultati: precisare meglio la ricerca per vedere gli altri.";
    }
    return reply;
}

} // namespace rubricon::directory
