/*
 * Searches, cuts, trims, replaces and converts byte strings, with a fixed answer for positions out
 * of range. TextPos and TextCopy work as a pair: a missing pattern gives position 0, and TextCopy
 * accepts positions and counts that are zero, negative or too large, so callers can do sums on
 * them unchecked. Of these functions TextToInt is the one that rejects input by throwing.
 */
#include "engine/text/text_rules.h"

#include "engine/text/errors.h"

#include <algorithm>
#include <cstring>

namespace rubricon {

int TextPos(std::string_view pattern, std::string_view text)
{
    // An empty pattern counts as not found, whereas memmem would report a match at the start.
    if (pattern.empty() || text.empty() || pattern.size() > text.size()) {
        return 0;
    }
    // glibc's memmem skips ahead on a mismatch; find stops at every '<' of a page for the markers that start with one.
    const auto* found = static_cast<const char*>(::memmem(text.data(), text.size(), pattern.data(), pattern.size()));
    return found == nullptr ? 0 : static_cast<int>(found - text.data()) + 1;
}

std::string TextCopy(std::string_view text, long long start, long long count)
{
    if (text.empty()) {
        return {};
    }
    // A start below 1 is moved to 1 without shortening the count.
    if (start < 1) {
        start = 1;
    }
    const auto length = static_cast<long long>(text.size());
    if (start > length || count < 0) {
        return {};
    }
    // From start, length - start + 1 characters remain: "abcde" from 4 with a count of 10 is cut
    // to 2 and gives "de".
    count = std::min(count, length - start + 1);
    return std::string(text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(count)));
}

std::string TextTrim(std::string_view text)
{
    // Compared unsigned, or accented letters could count as negative codes and be trimmed.
    auto isTrimmed = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    const auto first = std::find_if_not(text.begin(), text.end(), isTrimmed);
    // The backward search stops at first, so a text of blanks alone gives an empty range.
    const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), isTrimmed).base();
    return std::string(first, last);
}

std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement)
{
    if (text.empty() || pattern.empty()) {
        return std::string(text);
    }
    std::string result;
    result.reserve(text.size());
    std::size_t from = 0;
    for (auto at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, from)) {
        result.append(text, from, at - from);
        result.append(replacement);
        // The search goes on behind the match in the source text, so a replacement is not searched
        // again: "&amp;amp;" with "&amp;" made "&" gives "&amp;".
        from = at + pattern.size();
    }
    result.append(text, from);
    return result;
}

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

} // namespace

std::int32_t TextToInt(const std::string& text)
{
    const auto invalid = [&text] { return Error("'" + text + "' is not a valid integer value"); };

    std::size_t i = 0;
    // Only leading spaces are skipped; a trailing one is an invalid digit further down. The sign
    // comes before the prefix, so "-$10" is -16.
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }

    const std::string_view rest = std::string_view(text).substr(i);
    std::size_t prefix = 0;
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        prefix = 2;
    } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
        prefix = 1;
    }

    if (prefix > 0) {
        const std::string_view digits = rest.substr(prefix);
        if (digits.empty()) {
            throw invalid();
        }
        std::uint32_t value = 0;
        int significant = 0;
        for (char c : digits) {
            const int d = HexDigit(c);
            if (d < 0) {
                throw invalid();
            }
            // Leading zeros do not count towards the eight digits that fill 32 bits: "$00000000F"
            // is 15, and "$FFFFFFFF" is -1.
            if (significant > 0 || d != 0) {
                ++significant;
            }
            if (significant > 8) {
                throw invalid();
            }
            value = value * 16 + static_cast<std::uint32_t>(d);
        }
        // The 32 bits are a signed number; negation wraps like 32-bit arithmetic.
        if (negative) {
            value = 0u - value;
        }
        return static_cast<std::int32_t>(value);
    }

    if (rest.empty()) {
        throw invalid();
    }
    std::int64_t value = 0;
    for (char c : rest) {
        if (c < '0' || c > '9') {
            throw invalid();
        }
        value = value * 10 + (c - '0');
        // One more than the largest positive value passes here, so that "-2147483648" can be
        // negated; without the minus the check after the loop refuses it. Testing at each digit
        // also keeps value from overflowing.
        if (value > 2147483648LL) {
            throw invalid();
        }
    }
    if (negative) {
        value = -value;
    }
    if (value > 2147483647LL) {
        throw invalid();
    }
    return static_cast<std::int32_t>(value);
}

} // namespace rubricon
