#pragma once

#include <string>

// libphonenumber's part of splitting a whole number, kept in a library of
// its own: its tables take longer to load than a whole lookup, so only the
// runs that split a whole number load it. UTF-8 in and out.
namespace rubricon::lookup {

struct PhoneSplit {
    std::string prefix;
    std::string number;
    std::string type;
    // A fixed line's district, in Italian.
    std::string district;
};

enum class PhoneProblem { none, unparsable, foreign, invalid };

using PhoneSplitter = PhoneProblem (*)(const std::string& text, PhoneSplit& split);

// The splitter, the library loaded on the first call; throws Error when it cannot be.
PhoneSplitter LoadPhoneSplitter();

} // namespace rubricon::lookup

// What the library exports.
extern "C" rubricon::lookup::PhoneProblem rubricon_split_phone_number(const std::string& text,
                                                                      rubricon::lookup::PhoneSplit& split);
