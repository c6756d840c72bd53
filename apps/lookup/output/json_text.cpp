#include "lookup/output/json_text.h"

#include <cstdio>

namespace rubricon::lookup {

namespace {

std::string UnicodeEscape(unsigned char code)
{
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
    return escaped;
}

// The library's escaping, with \b and \f written as \u escapes as they always were here.
std::string StringText(const std::string& utf8)
{
    const std::string dumped = Json(utf8).dump(-1, ' ', false, Json::error_handler_t::replace);
    std::string text;
    text.reserve(dumped.size());
    for (std::size_t i = 0; i < dumped.size(); ++i) {
        const auto byte = static_cast<unsigned char>(dumped[i]);
        if (byte == '\\') {
            const char escape = dumped[++i];
            if (escape == 'b') {
                text += UnicodeEscape('\b');
            } else if (escape == 'f') {
                text += UnicodeEscape('\f');
            } else {
                text += {'\\', escape};
            }
        } else if (byte == 0x7F) {
            text += UnicodeEscape(byte);
        } else if (byte == 0xC2 && i + 1 < dumped.size() && static_cast<unsigned char>(dumped[i + 1]) <= 0x9F) {
            // A lead byte 0xC2 is followed by 0x80 to 0xBF; up to 0x9F it is a C1 control.
            text += UnicodeEscape(static_cast<unsigned char>(dumped[++i]));
        } else {
            text += dumped[i];
        }
    }
    return text;
}

} // namespace

std::string JsonText(const Json& value)
{
    if (value.is_string()) {
        return StringText(value.get_ref<const std::string&>());
    }
    const bool object = value.is_object();
    if (!object && !value.is_array()) {
        return value.dump();
    }
    std::string text = object ? "{" : "[";
    bool first = true;
    for (auto item = value.begin(); item != value.end(); ++item) {
        if (!first) {
            text += ", ";
        }
        first = false;
        if (object) {
            text += StringText(item.key()) + ": ";
        }
        text += JsonText(*item);
    }
    return text + (object ? "}" : "]");
}

} // namespace rubricon::lookup
