/*
 * Splits an Italian telephone number into prefix and remainder with libphonenumber, and names its
 * kind and, for a landline, its district. Parsing, country, validity and the place of the cut are
 * checked in turn. The first check that fails returns its PhoneProblem and leaves split as it was,
 * so split holds a result only after none.
 */
#include "lookup/lookups/phone_split.h"

#include <phonenumbers/geocoding/phonenumber_offline_geocoder.h>
#include <phonenumbers/phonenumberutil.h>
#include <unicode/locid.h>

namespace {

using i18n::phonenumbers::PhoneNumber;
using i18n::phonenumbers::PhoneNumberUtil;
using rubricon::lookup::PhoneProblem;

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

} // namespace

// C linkage and default visibility export the function under its plain, unmangled name.
extern "C" __attribute__((visibility("default"))) PhoneProblem
rubricon_split_phone_number(const std::string& text, rubricon::lookup::PhoneSplit& split)
{
    const PhoneNumberUtil& util = *PhoneNumberUtil::GetInstance();
    PhoneNumber number;
    // IT is only the default region: a number without an international prefix is read as Italian,
    // one with its own country code keeps it.
    if (util.Parse(text, "IT", &number) != PhoneNumberUtil::NO_PARSING_ERROR) {
        return PhoneProblem::unparsable;
    }
    // Any other country's numbers parse too, given with their own code.
    if (number.country_code() != kItaly) {
        return PhoneProblem::foreign;
    }
    if (!util.IsValidNumber(number)) {
        return PhoneProblem::invalid;
    }

    std::string digits;
    // The leading zero of an Italian landline is kept here, so a Rome number still starts with 06.
    util.GetNationalSignificantNumber(number, &digits);
    const auto type = util.GetNumberType(number);
    std::size_t cut = static_cast<std::size_t>(util.GetLengthOfNationalDestinationCode(number));
    // Mobile numbers are always cut after three digits, whatever length the library gave:
    // 3123456789 becomes 312 and 3456789.
    if (type == PhoneNumberUtil::MOBILE) {
        cut = kOperatorCodeLength;
    }
    // Both parts must hold at least one digit; a length of 0 means that the library found no area
    // code.
    if (cut == 0 || cut >= digits.size()) {
        return PhoneProblem::invalid;
    }

    // Replaces every field, so no district from an earlier call survives for a number that is not
    // a landline.
    split = {digits.substr(0, cut), digits.substr(cut), TypeName(type), {}};
    if (type == PhoneNumberUtil::FIXED_LINE) {
        // Loading the district tables costs; they stay for the whole process.
        static const i18n::phonenumbers::PhoneNumberOfflineGeocoder geocoder;
        split.district = geocoder.GetDescriptionForNumber(number, icu::Locale("it"));
    }
    return PhoneProblem::none;
}
