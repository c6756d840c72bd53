/*
 * Takes each line of the input through clean-up, conversion to Windows-1252, splitting, lookup and
 * output before it reads the next, so results keep the order of the input. A number that cannot be
 * split becomes a failed answer and is written like any other. Results go to out, while the
 * counter and the plain-text reasons go to err.
 */
#include "lookup/lookups/number_list.h"

#include "engine/text/cp1252.h"
#include "engine/text/errors.h"
#include "lookup/lookups/lookup_command.h"
#include "lookup/lookups/whole_number.h"
#include "lookup/output/caller_output.h"

#include <string>
#include <string_view>

namespace rubricon::lookup {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The line as a Windows-1252 text, as every engine text is; bytes that are not UTF-8 are taken as they are.
std::string AsWindows1252(const std::string& line)
{
    const auto converted = Utf8ToCp1252(line);
    return converted ? *converted : line;
}

// Fills whole only when the split succeeds, so after a failed split the caller still holds an
// empty one.
CallerAnswer Answer(const LookFunction& look, const std::string& number, std::optional<WholeNumber>& whole)
{
    const auto started = LookupClock::now();
    try {
        whole = SplitWholeNumber(number);
    } catch (const Error& error) {
        // Never sent to the site.
        return {LookupOutcome::failed, {}, ErrorBoxText(error.what()), std::nullopt};
    }
    return look(whole->prefix, whole->number, started);
}

} // namespace

int RunNumberList(const LookFunction& look, std::istream& in, std::ostream& out, std::ostream& err, bool json,
                  bool progress)
{
    // Never set back to success: one number without a holder among a hundred gives kExitNoResult,
    // and an input with no numbers gives kExitSuccess.
    int status = kExitSuccess;
    std::size_t done = 0;
    std::string line;
    for (bool first = true; std::getline(in, line); first = false) {
        // Windows editors start a UTF-8 text with a byte-order mark.
        if (first && line.starts_with(kByteOrderMark)) {
            line.erase(0, kByteOrderMark.size());
        }
        // getline drops only the line feed. This must come before the blank test, which would take
        // a lone carriage return for a number.
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        if (line.find_first_not_of(" \t") == std::string::npos) {
            continue;
        }
        const std::string number = AsWindows1252(line);
        std::optional<WholeNumber> whole;
        const CallerAnswer answer = Answer(look, number, whole);
        const bool found = answer.outcome == LookupOutcome::found;
        if (!found) {
            status = kExitNoResult;
        }

        if (progress) {
            // Wipes the counter left without a line end by the previous number, so that the next
            // text does not run on from it.
            err << "\r\x1B[K";
        }
        if (json) {
            out << JsonText(CallerObject({{"ingresso", Cp1252ToUtf8(number)}}, answer, whole)) << "\n";
        } else if (found) {
            out << TabLine({number, answer.contact.name, answer.contact.town});
        } else {
            // The row is written even without a holder, so that rows still match the numbers read.
            out << TabLine({number, "", ""});
            err << TabLine({number + ": " + answer.message + (answer.detail ? " (" + *answer.detail + ")" : "")});
        }
        out << std::flush;
        ++done;
        if (progress) {
            err << done << (done == 1 ? " numero" : " numeri") << std::flush;
        }
    }
    if (progress && done > 0) {
        err << "\n" << std::flush;
    }
    return status;
}

} // namespace rubricon::lookup
