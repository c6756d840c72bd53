#pragma once

#include <optional>
#include <string>
#include <string_view>

// Windows-1252 <-> UTF-8 for the programs without Qt (the terminal lookup,
// the directory service); the windows use Qt's own converter.
namespace rubricon {

// Every Windows-1252 byte has a character; the five unassigned bytes
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same code.
std::string Cp1252ToUtf8(std::string_view text);

// nullopt when text is not valid UTF-8 or holds a character that
// Windows-1252 lacks.
std::optional<std::string> Utf8ToCp1252(std::string_view text);

} // namespace rubricon
