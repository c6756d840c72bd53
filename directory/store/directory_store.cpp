#include "directory/store/directory_store.h"

#include <cctype>

namespace rubricon::directory {

std::string PhoneDigits(std::string_view text)
{
    std::string digits;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c))) {
            digits += c;
        }
    }
    return digits;
}

} // namespace rubricon::directory
