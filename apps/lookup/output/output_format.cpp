#include "lookup/output/output_format.h"

#include "engine/text/cp1252.h"
#include "engine/text/text_rules.h"
#include "lookup/output/json_text.h"

#include <regex>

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
        if ((byte < 0x20 && byte != '\t' && !lineEnd) || byte == 0x7F || c1) {
            c = '?';
        }
    }
    return Cp1252ToUtf8(text);
}

std::string Line(const char* label, const std::string& value)
{
    return label + ForTerminal(value, false) + "\n";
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
    std::string text = ForTerminal(ReplaceAll(list, "\r\n", "\n"), true);
    if (!text.empty() && !text.ends_with('\n')) {
        text += '\n';
    }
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
        from = end + 2;
    }
    return lines;
}

Json ContactObject(const Contact& contact)
{
    return {{"nominativo", Cp1252ToUtf8(contact.name)},   {"numero", Cp1252ToUtf8(contact.phone)},
            {"comune", Cp1252ToUtf8(contact.town)},       {"cap", Cp1252ToUtf8(contact.cap)},
            {"indirizzo", Cp1252ToUtf8(contact.address)}, {"mappa", Cp1252ToUtf8(contact.mapLink)}};
}

namespace {

// A listed entry, "Rossi Mario - Via Roma 12 - 00184 Roma (RM) - 06 1234567", as the members of
// a contact; any other line, such as the notice that the list was cut, as its text.
Json ListedEntry(const std::string& line)
{
    static const std::regex entry(R"((.+) - (.*) - (\d{5}) (.+ \([A-Z]{2}\)) - ([0-9 ]+))");
    std::smatch parts;
    if (!std::regex_match(line, parts, entry)) {
        return {{"testo", line}};
    }
    return {{"nominativo", parts[1]},
            {"indirizzo", parts[2]},
            {"cap", parts[3]},
            {"comune", parts[4]},
            {"numero", parts[5]}};
}

} // namespace

std::string ListJson(const std::string& list)
{
    Json entries = Json::array();
    for (const auto& line : ListLines(list)) {
        entries.push_back(ListedEntry(Cp1252ToUtf8(line)));
    }
    return JsonText(Json {{"risultati", entries}}) + "\n";
}

Json ErrorObject(const std::string& message, const std::optional<std::string>& detail)
{
    Json json = {{"errore", Cp1252ToUtf8(message)}};
    if (detail) {
        json["dettaglio"] = Cp1252ToUtf8(*detail);
    }
    return json;
}

std::string ErrorJson(const std::string& message, const std::optional<std::string>& detail)
{
    return JsonText(ErrorObject(message, detail)) + "\n";
}

std::string EmptyJson()
{
    return JsonText(Json::object()) + "\n";
}

std::string MessageLine(const std::string& message)
{
    const std::string text = ListText(message);
    return text.empty() ? "\n" : text;
}

} // namespace rubricon::lookup
