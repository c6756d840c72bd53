#include "directory/store/reverse_page_characters.h"

#include "engine/text/cp1252.h"

#include <optional>

namespace rubricon::directory {

namespace {

// Whether character has the shape of one UTF-8 sequence of length bytes.
bool OneSequence(std::string_view character, std::size_t length)
{
    if (character.size() != length || (length == 1 && static_cast<unsigned char>(character[0]) >= 0x80)) {
        return false;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((static_cast<unsigned char>(character[i]) & 0xC0) != 0x80) {
            return false;
        }
    }
    return true;
}

// The characters of text, UTF-8, for which lost says the page loses them, each once.
template <typename Lost>
std::string CharactersLost(std::string_view text, Lost lost)
{
    std::string found;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const auto lead = static_cast<unsigned char>(text[pos]);
        std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        std::string_view character = text.substr(pos, length);
        const std::optional<std::string> byte = Utf8ToCp1252(character);
        if (!byte && !OneSequence(character, length)) {
            // A broken sequence is named by the replacement character, since its bytes are no text.
            length = 1;
            character = "\xEF\xBF\xBD";
        }
        if ((!byte || lost(byte->front())) && found.find(character) == std::string::npos) {
            found += character;
        }
        pos += length;
    }
    return found;
}

bool LostAnywhere(char c)
{
    return c == '<' || c == '\r' || c == '\n' || c == '\x1A';
}

} // namespace

std::string ReversePageCannotCarry(std::string_view text)
{
    return CharactersLost(text, LostAnywhere);
}

std::string ReversePageStreetCannotCarry(std::string_view text)
{
    return CharactersLost(text, [](char c) { return LostAnywhere(c) || c == ','; });
}

} // namespace rubricon::directory
