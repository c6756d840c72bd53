#include "lookup/caller_id/agi_session.h"

#include "engine/text/cp1252.h"
#include "engine/text/errors.h"
#include "lookup/lookups/whole_number.h"
#include "lookup/output/output_format.h"

#include <cctype>
#include <map>

namespace rubricon::lookup {

namespace {

constexpr std::size_t kLongestName = 50;
// Asterisk logs every AGI program's standard error together.
constexpr const char* kLogMark = "rubricon-lookup agi: ";

// The agi_ variables, "agi_name: value" a line, up to the blank line.
std::map<std::string, std::string> ReadVariables(std::istream& in)
{
    std::map<std::string, std::string> variables;
    std::string line;
    while (std::getline(in, line)) {
        if (line.ends_with('\r')) {
            line.pop_back();
        }
        if (line.empty()) {
            break;
        }
        const auto colon = line.find(": ");
        if (colon != std::string::npos && line.starts_with("agi_")) {
            variables[line.substr(0, colon)] = line.substr(colon + 2);
        }
    }
    return variables;
}

std::string Variable(const std::map<std::string, std::string>& variables, const std::string& name)
{
    const auto found = variables.find(name);
    return found == variables.end() ? std::string() : found->second;
}

std::string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// What Asterisk and the networks put in place of a number or a name that the caller withholds.
bool IsWithheld(const std::string& value)
{
    std::string lower = value;
    for (char& c : lower) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower.empty() || lower == "anonymous" || lower == "unknown" || lower == "private" || lower == "restricted";
}

// A name that came with the call: neither withheld nor the number written out again.
bool IsNetworkName(const std::string& name)
{
    return !IsWithheld(name) && name.find_first_not_of("0123456789+-.()/ ") != std::string::npos;
}

// C0 controls, DEL, and the five bytes that Windows-1252 leaves unassigned, which come out as C1 controls.
bool IsControl(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F || byte == 0x90 || byte == 0x9D;
}

} // namespace

std::string AgiQuotedName(const std::string& name)
{
    // Windows-1252 holds one character per byte, so the cut counts bytes.
    std::string kept;
    for (const char c : name) {
        if (kept.size() == kLongestName) {
            break;
        }
        if (!IsControl(static_cast<unsigned char>(c))) {
            kept += c;
        }
    }
    std::string quoted = "\"";
    for (const char c : Cp1252ToUtf8(kept)) {
        if (c == '"' || c == '\\') {
            quoted += '\\';
        }
        quoted += c;
    }
    return quoted + "\"";
}

void RunAgi(const LookFunction& look, bool replaceName, std::istream& in, std::ostream& out, std::ostream& err)
{
    // The call rings from the moment Asterisk starts the program.
    const auto started = LookupClock::now();
    const auto variables = ReadVariables(in);
    const std::string caller = Trimmed(Variable(variables, "agi_callerid"));
    // Nothing to look up: not a failure, and nothing to say.
    if (IsWithheld(caller)) {
        return;
    }
    if (!replaceName && IsNetworkName(Trimmed(Variable(variables, "agi_calleridname")))) {
        return;
    }
    const auto cp1252 = Utf8ToCp1252(caller);
    CallerAnswer answer;
    try {
        const WholeNumber whole = SplitWholeNumber(cp1252 ? *cp1252 : caller);
        answer = look(whole.prefix, whole.number, started);
    } catch (const Error& error) {
        answer.message = ErrorBoxText(error.what());
    }
    if (answer.outcome != LookupOutcome::found || answer.contact.name.empty()) {
        // The same two lines as the other commands, each marked for Asterisk's log.
        err << kLogMark << MessageLine(answer.message.empty() ? std::string("nessun nominativo") : answer.message);
        if (answer.detail) {
            err << kLogMark << MessageLine(*answer.detail);
        }
        err << std::flush;
        return;
    }
    out << "SET VARIABLE CALLERID(name) " << AgiQuotedName(answer.contact.name) << "\n" << std::flush;
    std::string reply;
    std::getline(in, reply);
    if (!reply.starts_with("200 result=1")) {
        err << kLogMark << "Asterisk non ha accettato il nome: " << reply << "\n" << std::flush;
    }
}

} // namespace rubricon::lookup
