#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text rules on 8-bit Windows-1252 byte strings. Positions are 1-based and
// every comparison is byte for byte; the readers and request builders rely
// on the exact clamping below, so none of it may be "improved".
namespace rubricon {

// Position of the first occurrence of pattern in text, or 0.
int TextPos(std::string_view pattern, std::string_view text);

// count characters of text from position start, both clamped.
std::string TextCopy(std::string_view text, long long start, long long count);

// text without the characters of code 0 to 32 at either end.
std::string TextTrim(std::string_view text);

// text with every occurrence of pattern replaced, left to right, without overlap.
std::string ReplaceAll(std::string_view text, std::string_view pattern, std::string_view replacement);

// Decimal or hexadecimal ("$", "x", "0x") 32-bit integer; throws Error
// "'%s' is not a valid integer value" quoting the text as passed.
std::int32_t TextToInt(const std::string& text);

} // namespace rubricon
