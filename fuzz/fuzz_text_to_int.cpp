#include "engine/text/errors.h"
#include "engine/text/text_rules.h"

#include <charconv>
#include <cstdlib>
#include <string>

namespace {

// The decimal form alone, read by the standard library: blanks, one sign, digits.
bool PlainDecimal(const std::string& text, long long& value)
{
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) {
        return false;
    }
    const bool negative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+') {
        ++i;
    }
    const std::string digits = text.substr(i);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 18) {
        return false;
    }
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    value = negative ? -value : value;
    return true;
}

} // namespace

// TextToInt against a plain reference for the decimal form, and a round trip for every success.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    long long reference = 0;
    const bool decimal = PlainDecimal(text, reference);
    try {
        const std::int32_t value = rubricon::TextToInt(text);
        if (decimal && value != reference) {
            std::abort();
        }
        if (rubricon::TextToInt(std::to_string(value)) != value) {
            std::abort();
        }
    } catch (const rubricon::Error& error) {
        if (decimal && reference >= INT32_MIN && reference <= INT32_MAX) {
            std::abort();
        }
        // what() ends at a NUL byte, which a typed field cannot hold anyway.
        if (text.find('\0') == std::string::npos &&
            std::string(error.what()) != "'" + text + "' is not a valid integer value") {
            std::abort();
        }
    }
    return 0;
}
