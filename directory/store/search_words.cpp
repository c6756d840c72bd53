/*
 * Reduces UTF-8 text to words of lower-case ASCII letters and digits. ForEachWord decodes a code
 * point with NextCodePoint, classifies it with Fold, and hands each finished word to a callback,
 * both joined and split at apostrophes. IndexWords emits the joined form and the pieces,
 * QueryWords the joined form alone, so typed and stored words meet under the same folding.
 */
#include "directory/store/search_words.h"

#include <cstdint>

namespace rubricon::directory {

namespace {

// Latin-1 letters from U+00C0 to U+00FF without their accents, lower case;
// an empty entry is no letter (the multiplication and division signs).
constexpr const char* kLatin1Letters[64] = {
    "a", "a", "a", "a", "a", "a", "ae", "c", "e",  "e",  "e", "e", "i", "i", "i", "i", "d",  "n", "o",  "o", "o", "o",
    "o", "",  "o", "u", "u", "u", "u",  "y", "th", "ss", "a", "a", "a", "a", "a", "a", "ae", "c", "e",  "e", "e", "e",
    "i", "i", "i", "i", "d", "n", "o",  "o", "o",  "o",  "o", "",  "o", "u", "u", "u", "u",  "y", "th", "y",
};

enum class Kind { separator, letters, apostrophe };

struct Folded {
    Kind kind;
    std::string letters;
};

// Reads one UTF-8 sequence at pos; a malformed byte counts as one separator.
char32_t NextCodePoint(std::string_view text, std::size_t& pos)
{
    const auto lead = static_cast<unsigned char>(text[pos++]);
    if (lead < 0x80) {
        return lead;
    }
    // A continuation byte in lead position gives -1, which must be tested before it is added to
    // pos. A sequence cut short by the end of the text consumes its lead alone.
    int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : -1;
    if (extra < 0 || pos + extra > text.size()) {
        return 0xFFFD;
    }
    // The mask drops the lead's length bits. For "è", 0xC3 & 0x1F is 3, and the next byte 0xA8
    // makes it (3 << 6) | 0x28 = 0xE8.
    char32_t code = lead & (0x3F >> extra);
    for (int i = 0; i < extra; ++i) {
        const auto next = static_cast<unsigned char>(text[pos]);
        if ((next & 0xC0) != 0x80) {
            // The offending byte is not consumed, so the next call reads it as a lead and a letter
            // after a broken sequence is kept.
            return 0xFFFD;
        }
        code = (code << 6) | (next & 0x3F);
        ++pos;
    }
    return code;
}

Folded Fold(char32_t code)
{
    if ((code >= 'a' && code <= 'z') || (code >= '0' && code <= '9')) {
        return {Kind::letters, std::string(1, static_cast<char>(code))};
    }
    if (code >= 'A' && code <= 'Z') {
        return {Kind::letters, std::string(1, static_cast<char>(code - 'A' + 'a'))};
    }
    if (code == '\'' || code == '`' || code == 0xB4 || code == 0x2018 || code == 0x2019) {
        return {Kind::apostrophe, {}};
    }
    // The two signs with empty entries fall through to the switch and become separators.
    if (code >= 0xC0 && code <= 0xFF && *kLatin1Letters[code - 0xC0] != '\0') {
        return {Kind::letters, kLatin1Letters[code - 0xC0]};
    }
    switch (code) {
    case 0x152:
    case 0x153: return {Kind::letters, "oe"};
    case 0x160:
    case 0x161: return {Kind::letters, "s"};
    case 0x17D:
    case 0x17E: return {Kind::letters, "z"};
    case 0x178: return {Kind::letters, "y"};
    default: return {Kind::separator, {}};
    }
}

// Calls onWord(joined, pieces) for every word of text.
template <typename OnWord>
void ForEachWord(std::string_view text, OnWord onWord)
{
    std::string joined;
    // Holds at least one piece at all times, which the calls to back() rely on; finish restores
    // that after each word.
    std::vector<std::string> pieces(1);
    auto finish = [&] {
        if (!joined.empty()) {
            onWord(joined, pieces);
        }
        joined.clear();
        pieces.assign(1, {});
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const Folded folded = Fold(NextCodePoint(text, pos));
        switch (folded.kind) {
        case Kind::letters:
            joined += folded.letters;
            pieces.back() += folded.letters;
            break;
        case Kind::apostrophe:
            // A leading or doubled apostrophe opens no further piece. A trailing one, as in "po'",
            // leaves an empty last piece, which IndexWords skips.
            if (!pieces.back().empty()) {
                pieces.emplace_back();
            }
            break;
        case Kind::separator: finish(); break;
        }
    }
    // Text that ends in a letter has no separator to close its last word; after a separator this
    // call emits nothing.
    finish();
}

} // namespace

std::vector<std::string> IndexWords(std::string_view utf8)
{
    std::vector<std::string> words;
    ForEachWord(utf8, [&](const std::string& joined, const std::vector<std::string>& pieces) {
        words.push_back(joined);
        if (pieces.size() > 1) {
            for (const std::string& piece : pieces) {
                if (!piece.empty()) {
                    words.push_back(piece);
                }
            }
        }
    });
    return words;
}

std::vector<std::string> QueryWords(std::string_view utf8)
{
    std::vector<std::string> words;
    ForEachWord(utf8, [&](const std::string& joined, const std::vector<std::string>&) { words.push_back(joined); });
    return words;
}

std::string PlaceKey(std::string_view utf8)
{
    std::string key;
    for (const std::string& word : QueryWords(utf8)) {
        key += word;
    }
    return key;
}

std::string JoinWords(const std::vector<std::string>& words)
{
    std::string joined;
    for (const std::string& word : words) {
        joined += (joined.empty() ? "" : " ") + word;
    }
    return joined;
}

} // namespace rubricon::directory
