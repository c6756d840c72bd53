/*
 * Builds what is printed for one caller, either as a tab-separated line or as a JSON object. Both
 * take Windows-1252 text and turn it into UTF-8, the object partly through ContactObject and
 * ErrorObject.
 */
#include "lookup/output/caller_output.h"

#include "engine/text/cp1252.h"

namespace rubricon::lookup {

std::string TabLine(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        std::string field = fields[i];
        for (char& c : field) {
            const auto byte = static_cast<unsigned char>(c);
            // The five bytes that Windows-1252 leaves unassigned become C1 controls.
            const bool c1 = byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
            // Replacing tabs and line ends keeps the columns and the line count right: the fields
            // "a\tb" and "c" give "a b", a tab, "c" and one line end.
            if (c == '\t' || c == '\n' || c == '\r') {
                c = ' ';
            } else if (byte < 0x20 || byte == 0x7F || c1) {
                c = '?';
            }
        }
        // Conversion comes after the clean-up, because the byte tests above hold for Windows-1252
        // and would damage UTF-8 sequences.
        line += (i > 0 ? "\t" : "") + Cp1252ToUtf8(field);
    }
    return line + "\n";
}

Json CallerObject(Json leading, const CallerAnswer& answer, const std::optional<WholeNumber>& whole)
{
    const Json result = answer.outcome == LookupOutcome::found ? ContactObject(answer.contact)
                                                               : ErrorObject(answer.message, answer.detail);
    for (auto member = result.begin(); member != result.end(); ++member) {
        // A key already in leading keeps its place but takes the new value; new keys go to the
        // end.
        leading[member.key()] = *member;
    }
    if (whole) {
        leading["tipo"] = whole->type;
        if (!whole->district.empty()) {
            leading["distretto"] = Cp1252ToUtf8(whole->district);
        }
    }
    return leading;
}

} // namespace rubricon::lookup
