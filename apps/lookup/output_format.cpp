/*
 * Turns contacts, lists and messages from Windows-1252 into UTF-8 output, as terminal text or as
 * JSON. Terminal text goes through ForTerminal, which replaces control characters; JSON goes
 * through JsonString, which escapes them instead. ListText and ListLines both take CR LF as the
 * line end of a list.
 */
#include "lookup/output_format.h"

#include "engine/cp1252.h"
#include "engine/text_rules.h"

#include <cstdio>

namespace rubricon::lookup {

namespace {

// Values come from outside services: control characters, which a terminal
// would obey, are shown as "?". Tabs stay, and line ends where a text may have them.
std::string ForTerminal(std::string text, bool keepLineEnds)
{
    for (char& c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool lineEnd = byte == '\n' && keepLineEnds;
        // The five bytes that Windows-1252 leaves unassigned become C1 controls.
        const bool c1 = byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
        if ((byte < 0x20 && byte != '\t' && !lineEnd) || byte == 0x7F || c1)
            c = '?';
    }
    // Converted last, since the tests above are on single Windows-1252 bytes; in UTF-8 a byte such
    // as 0x81 can be part of a letter.
    return Cp1252ToUtf8(text);
}

std::string Line(const char* label, const std::string& value)
{
    // Line ends are not kept, so a value cannot spill over and pass for another labelled line.
    return label + ForTerminal(value, false) + "\n";
}

std::string UnicodeEscape(unsigned char code)
{
    // The escape takes six characters and the terminating null, so eight bytes are enough.
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
    return escaped;
}

std::string Member(const char* name, const std::string& value)
{
    // Only the value is converted; the name must already be UTF-8, as the ASCII names used here
    // are.
    return JsonString(name) + ": " + JsonString(Cp1252ToUtf8(value));
}

} // namespace

std::string ContactText(const Contact& contact)
{
    return Line("Nominativo: ", contact.name) + Line("Numero di telefono: ", contact.phone) +
           Line("Comune: ", contact.town) + Line("CAP: ", contact.cap) + Line("Indirizzo: ", contact.address) +
           Line("Mappa: ", contact.mapLink);
}

std::string ListText(const std::string& list)
{
    // The pairs are joined before the filter runs, or each CR would show as "?". A CR without LF
    // still does: "a\r\nb\rc" becomes "a", a line end, "b?c" and a final line end.
    std::string text = ForTerminal(ReplaceAll(list, "\r\n", "\n"), true);
    if (!text.empty() && !text.ends_with('\n'))
        text += '\n';
    return text;
}

std::vector<std::string> ListLines(const std::string& list)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < list.size()) {
        const auto end = list.find("\r\n", from);
        if (end == std::string::npos) {
            lines.push_back(list.substr(from));
            break;
        }
        lines.push_back(list.substr(from, end - from));
        // Skips both bytes of CR LF. After a final pair from equals the size and the loop ends,
        // while an empty line in the middle is kept: "A\r\n\r\nB" gives "A", "" and "B".
        from = end + 2;
    }
    return lines;
}

std::string ContactJson(const Contact& contact)
{
    return "{" + Member("nominativo", contact.name) + ", " + Member("numero", contact.phone) + ", " +
           Member("comune", contact.town) + ", " + Member("cap", contact.cap) + ", " +
           Member("indirizzo", contact.address) + ", " + Member("mappa", contact.mapLink) + "}\n";
}

std::string ListJson(const std::string& list)
{
    std::string json = "{\"risultati\": [";
    const auto lines = ListLines(list);
    for (std::size_t i = 0; i < lines.size(); ++i)
        json += (i > 0 ? ", " : "") + JsonString(Cp1252ToUtf8(lines[i]));
    return json + "]}\n";
}

std::string ErrorJson(const std::string& message, const std::optional<std::string>& detail)
{
    std::string json = "{" + Member("errore", message);
    if (detail)
        json += ", " + Member("dettaglio", *detail);
    return json + "}\n";
}

std::string EmptyJson()
{
    return "{}\n";
}

std::string MessageLine(const std::string& message)
{
    const std::string text = ListText(message);
    // An empty message still prints a line end, whereas ListText leaves empty text empty.
    return text.empty() ? "\n" : text;
}

std::string JsonString(const std::string& utf8)
{
    std::string json = "\"";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const char c = utf8[i];
        const auto byte = static_cast<unsigned char>(c);
        // DEL and the C1 controls (U+0080 to U+009F) are escaped too, so that no terminal obeys them.
        if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) <= 0x9F &&
            static_cast<unsigned char>(utf8[i + 1]) >= 0x80) {
            json += UnicodeEscape(static_cast<unsigned char>(utf8[++i]));
            continue;
        }
        switch (c) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\n': json += "\\n"; break;
        case '\r': json += "\\r"; break;
        case '\t': json += "\\t"; break;
        default:
            // Tests the unsigned byte: where char is signed, bytes from 0x80 up are negative in c
            // and would pass as control characters.
            if (byte < 0x20 || byte == 0x7F) {
                json += UnicodeEscape(byte);
            } else {
                // Other bytes are copied unchecked, so the result is valid UTF-8 only if the input
                // was.
                json += c;
            }
        }
    }
    return json + "\"";
}

} // namespace rubricon::lookup
