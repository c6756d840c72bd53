/*
 * Splits a phone number given as one Windows-1252 text into prefix, number, type and district,
 * going through UTF-8 for the splitter.
 */
#include "lookup/whole_number.h"

#include "engine/cp1252.h"
#include "engine/errors.h"
#include "lookup/phone_split.h"

namespace rubricon::lookup {

WholeNumber SplitWholeNumber(const std::string& text)
{
    PhoneSplit split;
    switch (LoadPhoneSplitter()(Cp1252ToUtf8(text), split)) {
    case PhoneProblem::none: break;
    case PhoneProblem::foreign: throw Error("Il numero " + text + " non \xE8 un numero italiano");
    case PhoneProblem::unparsable:
    case PhoneProblem::invalid: throw Error("Numero di telefono non valido: " + text);
    }
    // When the conversion back yields nothing, the district stays empty and the split still
    // succeeds.
    const auto district = Utf8ToCp1252(split.district);
    return {split.prefix, split.number, split.type, district ? *district : std::string()};
}

} // namespace rubricon::lookup
