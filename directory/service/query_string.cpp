/*
 * Takes query strings apart and percent-encodes bytes. DecodeQuery splits at & and = first and
 * only then hands each piece to Decode, so a %26 inside a value cannot split it. A broken escape
 * throws out of both, and no parameters are returned.
 */
#include "directory/service/query_string.h"

#include <cctype>

namespace rubricon::directory {

namespace {

int HexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string Decode(std::string_view text)
{
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%') {
            // A digit missing at the end counts as -1 too, so "%4" is refused without reading past
            // the text.
            const int high = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
            const int low = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
            if (high < 0 || low < 0) {
                throw BadRequest(400, "Richiesta non valida: codifica %XX errata");
            }
            // %E8 gives 14 * 16 + 8 = 232, a single byte.
            decoded += static_cast<char>(high * 16 + low);
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

} // namespace

std::map<std::string, std::string> DecodeQuery(std::string_view query)
{
    std::map<std::string, std::string> parameters;
    std::size_t start = 0;
    while (start <= query.size()) {
        const std::size_t end = std::min(query.find('&', start), query.size());
        const std::string_view pair = query.substr(start, end - start);
        if (!pair.empty()) {
            const std::size_t equals = pair.find('=');
            // Without "=", equals is npos, so substr takes the whole pair as the key and the value
            // stays empty.
            std::string key = Decode(pair.substr(0, equals));
            std::string value = equals == std::string_view::npos ? std::string() : Decode(pair.substr(equals + 1));
            parameters.emplace(std::move(key), std::move(value));
        }
        start = end + 1;
    }
    return parameters;
}

std::string PercentEncode(std::string_view bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        // isalnum needs the unsigned value for bytes above 0x7F, and the 0x80 test encodes them
        // even where the locale calls them letters.
        if (std::isalnum(byte) && byte < 0x80) {
            encoded += c;
        } else if (c == '-' || c == '.' || c == '_' || c == '~') {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 0x0F];
        }
    }
    return encoded;
}

} // namespace rubricon::directory
