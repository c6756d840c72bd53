/*
 * Gives the commands one way to be declared and to have their values checked. AddCommand registers
 * a subcommand with its operands and leaves a callback that runs during parsing, after the
 * program's own check for unknown options. The callback gathers the values, checks their number
 * and the options tied to one command, then fills the request through ToWindows1252. A wrong
 * command line leaves by a UsageError.
 */
#include "lookup/commands/command_values.h"

#include "command_line/usage_error.h"
#include "engine/text/cp1252.h"

namespace rubricon::lookup {

namespace {

// Names the values that each accepted count stands for. For numero, with PREFISSO and NUMERO and a
// minimum of 1, it gives "vuole 1 o 2 argomenti: NUMERO oppure PREFISSO NUMERO".
std::string CountMessage(const CommandShape& shape)
{
    const std::string command = std::string("Il comando ") + shape.name;
    if (shape.valueNames.empty()) {
        return command + " non vuole argomenti";
    }
    const std::size_t most = shape.valueNames.size();
    if (shape.fewest < most) {
        std::string message =
            command + " vuole " + std::to_string(shape.fewest) + " o " + std::to_string(most) + " argomenti:";
        // The short form lacks the front names, so it starts at most - fewest: 2 - 1 = 1, which is
        // NUMERO.
        for (std::size_t i = most - shape.fewest; i < most; ++i) {
            message += std::string(" ") + shape.valueNames[i];
        }
        message += " oppure";
        for (const char* name : shape.valueNames) {
            message += std::string(" ") + name;
        }
        return message;
    }
    std::string message = command + " vuole " + std::to_string(most) + (most == 1 ? " argomento:" : " argomenti:");
    for (const char* name : shape.valueNames) {
        message += std::string(" ") + name;
    }
    return message;
}

} // namespace

std::string ToWindows1252(const std::string& text, const std::string& what)
{
    const auto converted = Utf8ToCp1252(text);
    if (!converted) {
        throw UsageError(what + " contiene un carattere che Windows-1252 non rappresenta");
    }
    return *converted;
}

void AddCommand(CLI::App& program, LookupRequest& request, const CommandShape& shape,
                const std::function<void(const std::vector<std::string>&)>& firstCheck)
{
    CLI::App* command = program.add_subcommand(shape.name, shape.description);
    std::vector<const CLI::Option*> operands;
    for (const std::string name : shape.valueNames) {
        // Named as the field, up to a part in brackets (HOST[:PORTA] is HOST); the command's
        // description says what they hold.
        operands.push_back(command->add_option(name.substr(0, name.find('['))));
    }
    // Runs after AddCommand has returned, so shape, firstCheck and operands are copied; program
    // and request are held by reference and must outlive the parsing.
    command->callback([&program, &request, shape, firstCheck, operands] {
        std::vector<std::string> given;
        for (const CLI::Option* operand : operands) {
            if (operand->count() > 0) {
                given.push_back(operand->results().front());
            }
        }
        // Values beyond the operands are left to the program; its unknown options were refused before.
        for (const std::string& more : program.remaining(true)) {
            // The mark only separates; counted as a value, it would upset the count below.
            if (more != "--") {
                given.push_back(more);
            }
        }
        // Before the count, so that its more precise message wins over CountMessage.
        if (firstCheck) {
            firstCheck(given);
        }
        if (given.size() < shape.fewest || given.size() > shape.valueNames.size()) {
            throw UsageError(CountMessage(shape));
        }
        if (request.notify && shape.command != Command::ascolta) {
            throw UsageError("L'opzione --notifica vale solo con il comando ascolta");
        }
        if (request.replaceName && shape.command != Command::agi) {
            throw UsageError("L'opzione --sostituisci vale solo con il comando agi");
        }
        request.command = shape.command;
        // Values fill the names from the back: a lone value for numero gets index 2 - 1 = 1,
        // NUMERO. The count check above keeps this subtraction from wrapping.
        const std::size_t firstName = shape.valueNames.size() - given.size();
        for (std::size_t i = 0; i < given.size(); ++i) {
            request.values.push_back(
                ToWindows1252(given[i], std::string("Il valore di ") + shape.valueNames[firstName + i]));
        }
    });
}

} // namespace rubricon::lookup
