#include "lookup/whole_number.h"

#include "engine/cp1252.h"
#include "engine/errors.h"

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>

namespace rubricon::lookup {

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;

constexpr int kItaly = 39;
constexpr std::size_t kOperatorCodeLength = 3;

std::string TypeName(PhoneNumberUtil::PhoneNumberType type)
{
    switch (type) {
    case PhoneNumberUtil::FIXED_LINE: return "fisso";
    case PhoneNumberUtil::MOBILE: return "mobile";
    case PhoneNumberUtil::FIXED_LINE_OR_MOBILE: return "fisso o mobile";
    case PhoneNumberUtil::TOLL_FREE: return "numero verde";
    case PhoneNumberUtil::PREMIUM_RATE: return "tariffa maggiorata";
    case PhoneNumberUtil::SHARED_COST: return "costo ripartito";
    case PhoneNumberUtil::VOIP: return "VoIP";
    case PhoneNumberUtil::PERSONAL_NUMBER: return "numero personale";
    case PhoneNumberUtil::PAGER: return "cercapersone";
    case PhoneNumberUtil::UAN: return "numero unico";
    case PhoneNumberUtil::VOICEMAIL: return "segreteria";
    case PhoneNumberUtil::UNKNOWN: break;
    }
    return "sconosciuto";
}

std::string District(const PhoneNumber& number)
{
    // Loading the district tables costs; they stay for the whole process.
    static const i18n::phonenumbers::PhoneNumberOfflineGeocoder geocoder;
    const auto cp1252 = Utf8ToCp1252(geocoder.GetDescriptionForNumber(number, icu::Locale("it")));
    return cp1252 ? *cp1252 : std::string();
}

} // namespace

WholeNumber SplitWholeNumber(const std::string& text)
{
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    const auto utf8 = Cp1252ToUtf8(text);
    PhoneNumber number;
    if (util.Parse(utf8, "IT", &number) != PhoneNumberUtil::NO_PARSING_ERROR)
        throw Error("Numero di telefono non valido: " + text);
    // Any other country's numbers parse too, given with their own code.
    if (number.country_code() != kItaly)
        throw Error("Il numero " + text + " non \xE8 un numero italiano");
    if (!util.IsValidNumber(number))
        throw Error("Numero di telefono non valido: " + text);

    std::string digits;
    util.GetNationalSignificantNumber(number, &digits);
    const auto type = util.GetNumberType(number);
    std::size_t split = static_cast<std::size_t>(util.GetLengthOfNationalDestinationCode(number));
    if (type == PhoneNumberUtil::MOBILE)
        split = kOperatorCodeLength;
    if (split == 0 || split >= digits.size())
        throw Error("Numero di telefono non valido: " + text);

    WholeNumber whole {digits.substr(0, split), digits.substr(split), TypeName(type), {}};
    if (type == PhoneNumberUtil::FIXED_LINE)
        whole.district = District(number);
    return whole;
}

} // namespace rubricon::lookup
