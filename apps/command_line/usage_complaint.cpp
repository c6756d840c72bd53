/*
 * Replaces CLI11's English complaints in two steps: Refusing plants an Italian sentence in the
 * check, and UsageComplaint later takes it back out of the error by cutting the option name that
 * CLI11 puts in front.
 */
#include "command_line/usage_complaint.h"

namespace rubricon {

CLI::Validator Refusing(CLI::Validator check, std::function<std::string(const std::string& value)> complaint)
{
    return CLI::Validator(
        [check, complaint](std::string& value) { return check(value).empty() ? std::string() : complaint(value); }, "");
}

std::string UsageComplaint(const CLI::App& command, const CLI::ParseError& error)
{
    const std::string what = error.what();
    for (const CLI::Option* option : command.get_options()) {
        const std::string name = option->get_name();
        // "NUMERO is required" becomes "manca il numero da cancellare".
        if (dynamic_cast<const CLI::RequiredError*>(&error) && option->get_positional() && option->count() == 0 &&
            what.starts_with(name + " ")) {
            return "manca " + option->get_description();
        }
        if (!what.starts_with(name + ": ")) {
            continue;
        }
        if (dynamic_cast<const CLI::ValidationError*>(&error)) {
            // For "--wait: --wait vuole..." this skips 6 + 2 characters.
            return what.substr(name.size() + 2);
        }
        return (option->count() > 1 ? "opzione ripetuta: " : "manca il valore di ") + name;
    }
    return what;
}

} // namespace rubricon
