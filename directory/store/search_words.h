#pragma once

#include <string>
#include <string_view>
#include <vector>

// How names, streets and places are compared: lower-case ASCII letters and
// digits, accents dropped, apostrophes removed inside a word.
namespace rubricon::directory {

// The words a stored UTF-8 text is found by. A word with apostrophes is
// also found by its pieces: "D'Amico" gives "damico", "d" and "amico".
std::vector<std::string> IndexWords(std::string_view utf8);

// The words of a typed UTF-8 text, apostrophes removed ("D'Amico" gives "damico").
std::vector<std::string> QueryWords(std::string_view utf8);

// The whole text as one key, every character but letters and digits
// dropped: "Reggio nell'Emilia" and "reggio nellemilia" give the same key.
std::string PlaceKey(std::string_view utf8);

// Words joined by single blanks.
std::string JoinWords(const std::vector<std::string>& words);

} // namespace rubricon::directory
