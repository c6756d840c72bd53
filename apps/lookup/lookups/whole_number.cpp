#include "lookup/lookups/whole_number.h"

#include "engine/text/cp1252.h"
#include "engine/text/errors.h"
#include "lookup/lookups/phone_split.h"

namespace rubricon::lookup {

namespace {

// E.164 allows 15 digits; "00" before the country code makes 17.
constexpr std::size_t kMostDigits = 17;
// Room for blanks, dashes, dots and brackets between the digits.
constexpr std::size_t kLongestText = 40;
// How much of a refused text the message repeats.
constexpr std::size_t kQuotedLength = 24;

bool LongerThanAnyNumber(const std::string& text)
{
    if (text.size() > kLongestText) {
        return true;
    }
    std::size_t digits = 0;
    for (const char c : text) {
        digits += (c >= '0' && c <= '9') ? 1 : 0;
    }
    return digits > kMostDigits;
}

} // namespace

WholeNumber SplitWholeNumber(const std::string& text)
{
    // Parsing takes time that grows with the square of the length: a caller
    // field of any size must never hold a ringing call.
    if (LongerThanAnyNumber(text)) {
        throw Error("Numero di telefono troppo lungo: " + text.substr(0, kQuotedLength) + "\x85");
    }
    PhoneSplit split;
    switch (LoadPhoneSplitter()(Cp1252ToUtf8(text), split)) {
    case PhoneProblem::none: break;
    case PhoneProblem::foreign: throw Error("Il numero " + text + " non \xE8 un numero italiano");
    case PhoneProblem::unparsable:
    case PhoneProblem::invalid: throw Error("Numero di telefono non valido: " + text);
    }
    const auto district = Utf8ToCp1252(split.district);
    return {split.prefix, split.number, split.type, district ? *district : std::string()};
}

} // namespace rubricon::lookup
