/*
 * Returns the address of the splitter linked into the program, so this version loads nothing and
 * throws nothing.
 */
#include "lookup/lookups/phone_split.h"

namespace rubricon::lookup {

PhoneSplitter LoadPhoneSplitter()
{
    return &rubricon_split_phone_number;
}

} // namespace rubricon::lookup
