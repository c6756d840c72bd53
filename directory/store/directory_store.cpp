#include "directory/store/directory_store.h"

#include <cctype>

namespace rubricon::directory {

std::string PhoneDigits(std::string_view text)
{
    std::string digits;
    bool international = false;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
        } else if (c == '+' && digits.empty()) {
            international = true;
        }
    }
    // Italy's country code written either way; no national number starts with 00, and without
    // a + a leading 39 belongs to a mobile number.
    if (international && digits.starts_with("39")) {
        digits.erase(0, 2);
    } else if (digits.starts_with("0039")) {
        digits.erase(0, 4);
    }
    return digits;
}

} // namespace rubricon::directory
