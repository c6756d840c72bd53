/*
 * Serves one run of Asterisk's AGI: reads the agi_ variables, looks the caller's number up through
 * the supplied function and, when a name is found, sends back one command that sets the caller ID
 * name. The order is fixed: the variables are consumed up to their blank line before the command
 * is written, and the reply is then read from the same input. Explanations go to err, because out
 * is read as commands.
 */
#include "lookup/agi_session.h"

#include "engine/cp1252.h"
#include "engine/errors.h"
#include "lookup/whole_number.h"

#include <map>

namespace rubricon::lookup {

namespace {

constexpr std::size_t kLongestName = 50;

// The agi_ variables, "agi_name: value" a line, up to the blank line.
std::map<std::string, std::string> ReadVariables(std::istream& in)
{
    std::map<std::string, std::string> variables;
    std::string line;
    while (std::getline(in, line)) {
        // getline leaves the carriage return of a CRLF line in place, and with it the blank line
        // that ends the block would not count as empty.
        if (line.ends_with('\r'))
            line.pop_back();
        if (line.empty())
            break;
        const auto colon = line.find(": ");
        if (colon != std::string::npos && line.starts_with("agi_"))
            variables[line.substr(0, colon)] = line.substr(colon + 2);
    }
    return variables;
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
        // Dropped controls do not use up the limit, and cutting before the conversion to UTF-8
        // means that no multi-byte character is split.
        if (kept.size() == kLongestName)
            break;
        if (!IsControl(static_cast<unsigned char>(c)))
            kept += c;
    }
    std::string quoted = "\"";
    for (const char c : Cp1252ToUtf8(kept)) {
        if (c == '"' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

void RunAgi(const LookFunction& look, std::istream& in, std::ostream& out, std::ostream& err)
{
    // The call rings from the moment Asterisk starts the program.
    const auto started = LookupClock::now();
    const auto variables = ReadVariables(in);
    const auto callerId = variables.find("agi_callerid");
    const std::string caller = callerId == variables.end() ? std::string() : callerId->second;
    if (caller.empty() || caller == "unknown") {
        err << "rubricon-lookup agi: chiamante sconosciuto o nascosto\n" << std::flush;
        return;
    }
    const auto cp1252 = Utf8ToCp1252(caller);
    CallerAnswer answer;
    try {
        // Text with no Windows-1252 form is split as it came; an Error from the split or from the
        // lookup becomes the answer's message.
        const WholeNumber whole = SplitWholeNumber(cp1252 ? *cp1252 : caller);
        answer = look(whole.prefix, whole.number, started);
    } catch (const Error& error) {
        answer.message = ErrorBoxText(error.what());
    }
    if (answer.outcome != LookupOutcome::found || answer.contact.name.empty()) {
        const std::string why = answer.message.empty() ? std::string("nessun nominativo") : answer.message;
        err << "rubricon-lookup agi: " << Cp1252ToUtf8(why) << "\n" << std::flush;
        return;
    }
    // The flush must come before the read below, or Asterisk would wait for the command while this
    // side waits for the reply.
    out << "SET VARIABLE CALLERID(name) " << AgiQuotedName(answer.contact.name) << "\n" << std::flush;
    std::string reply;
    std::getline(in, reply);
    // When the input has ended, reply stays empty and is reported as a refusal too.
    if (!reply.starts_with("200 result=1"))
        err << "rubricon-lookup agi: Asterisk non ha accettato il nome: " << reply << "\n" << std::flush;
}

} // namespace rubricon::lookup
