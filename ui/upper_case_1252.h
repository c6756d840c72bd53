#pragma once

#include <string>
#include <string_view>

namespace rubricon::ui {

// Upper case by the rules of the Windows-1252 code page, byte for byte:
// accented small letters become their capitals (à to À, š to Š, ÿ to Ÿ),
// letters without a capital in the code page (ß, µ) and everything else stay.
std::string UpperCase1252(std::string_view text);

} // namespace rubricon::ui
