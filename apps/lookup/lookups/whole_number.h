#pragma once

#include <string>

namespace rubricon::lookup {

// A whole Italian number split as the reverse lookup takes it.
struct WholeNumber {
    std::string prefix;
    std::string number;
    // "fisso", "mobile", "numero verde", ...
    std::string type;
    // The district of a fixed line, in Italian; empty for every other kind.
    std::string district;
};

// Splits a number as callers and call logs write it ("06 1234 5678",
// "+39 06 1234 5678", "0039...", "3471234567"): a fixed line after its area
// code with the 0, a mobile after the three-digit operator code, any other
// number where libphonenumber puts its destination code. Throws Error (in
// Windows-1252, as every text here) for a number that is not Italian or not
// valid, and, before any parsing, for a text longer than any number is written.
WholeNumber SplitWholeNumber(const std::string& text);

} // namespace rubricon::lookup
