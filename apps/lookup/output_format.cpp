#include "lookup/output_format.h"

#include "engine/cp1252.h"
#include "engine/text_rules.h"

#include <cstdio>

namespace rubricon::lookup {

namespace {

std::string Line(const char* label, const std::string& value)
{
    return label + Cp1252ToUtf8(value) + "\n";
}

std::string Member(const char* name, const std::string& value)
{
    return JsonString(name) + ": " + JsonString(Cp1252ToUtf8(value));
}

} // namespace

std::string ContactText(const Contact& contact)
{
    return Line("Nominativo: ", contact.nominativo) + Line("Numero di telefono: ", contact.numero) +
           Line("Comune: ", contact.comune) + Line("CAP: ", contact.cap) + Line("Indirizzo: ", contact.indirizzo) +
           Line("Mappa: ", contact.mappa);
}

std::string ListText(const std::string& list)
{
    std::string text = Cp1252ToUtf8(ReplaceAll(list, "\r\n", "\n"));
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
        from = end + 2;
    }
    return lines;
}

std::string ContactJson(const Contact& contact)
{
    return "{" + Member("nominativo", contact.nominativo) + ", " + Member("numero", contact.numero) + ", " +
           Member("comune", contact.comune) + ", " + Member("cap", contact.cap) + ", " +
           Member("indirizzo", contact.indirizzo) + ", " + Member("mappa", contact.mappa) + "}\n";
}

std::string ListJson(const std::string& list)
{
    std::string json = "{\"risultati\": [";
    const auto lines = ListLines(list);
    for (std::size_t i = 0; i < lines.size(); ++i)
        json += (i > 0 ? ", " : "") + JsonString(Cp1252ToUtf8(lines[i]));
    return json + "]}\n";
}

std::string ErrorJson(const std::string& message)
{
    return "{" + Member("errore", message) + "}\n";
}

std::string EmptyJson()
{
    return "{}\n";
}

std::string MessageLine(const std::string& message)
{
    const std::string text = ListText(message);
    return text.empty() ? "\n" : text;
}

std::string JsonString(const std::string& utf8)
{
    std::string json = "\"";
    for (const char c : utf8) {
        switch (c) {
        case '"': json += "\\\""; break;
        case '\\': json += "\\\\"; break;
        case '\n': json += "\\n"; break;
        case '\r': json += "\\r"; break;
        case '\t': json += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
                json += escaped;
            } else {
                json += c;
            }
        }
    }
    return json + "\"";
}

} // namespace rubricon::lookup
