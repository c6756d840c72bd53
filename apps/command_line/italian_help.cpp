/*
 * Builds CLI11's help pages in Italian. UseItalianHelp installs the formatter on the program, and
 * CLI11 then calls make_help, which joins the sections in a fixed order, usage first. The fixed
 * words go through the label table that the constructor fills, so the layout code asks for them by
 * CLI11's English keys.
 */
#include "command_line/italian_help.h"

#include <memory>
#include <sstream>

namespace rubricon {

namespace {

// The names of the values that follow a command, each after a space.
std::string Operands(const CLI::App* command)
{
    // Stays empty for a command without operands; the leading space of each name lets callers
    // append the result directly: "remove" becomes "remove NUMERO".
    std::string names;
    for (const CLI::Option* operand :
         command->get_options([](const CLI::Option* option) { return option->get_positional(); })) {
        names += " " + operand->get_name();
    }
    return names;
}

} // namespace

ItalianHelp::ItalianHelp()
{
    label("Usage", "Uso");
    label("OPTIONS", "OPZIONI");
    label("SUBCOMMAND", "COMANDO");
    label("Positionals", "Argomenti");
    label("Options", "Opzioni");
    // Every operand is required, and the usage line shows it without brackets.
    label("REQUIRED", "");
    column_width(38);
}

std::string ItalianHelp::make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const
{
    // make_usage already ends its line, so the added newline leaves a blank line before the
    // description.
    return make_usage(app, name) + "\n" + make_description(app) + make_positionals(app) + make_groups(app, mode) +
           make_subcommands(app, mode) + "\n" + make_footer(app);
}

std::string ItalianHelp::make_usage(const CLI::App* app, std::string name) const
{
    std::string usage = get_label("Usage") + ": " + name;
    // The empty filter selects the commands defined on app; without an argument, get_subcommands
    // would return those found on the command line.
    if (!app->get_subcommands({}).empty()) {
        usage += " " + get_label("SUBCOMMAND");
    }
    if (!app->get_options([](const CLI::Option* option) { return option->nonpositional(); }).empty()) {
        usage += " [" + get_label("OPTIONS") + "]";
    }
    // For import this gives "Uso: rubricon-directory import [OPZIONI] FILE.csv".
    return usage + Operands(app) + "\n";
}

std::string ItalianHelp::make_positionals(const CLI::App* app) const
{
    const std::vector<const CLI::Option*> described = app->get_options(
        [](const CLI::Option* option) { return option->get_positional() && !option->get_description().empty(); });
    // With nothing to describe, an empty string keeps the heading out as well.
    return described.empty() ? std::string() : make_group(get_label("Positionals"), true, described);
}

std::string ItalianHelp::make_subcommand(const CLI::App* command) const
{
    std::ostringstream line;
    CLI::detail::format_help(line, command->get_name() + Operands(command), command->get_description(), column_width_);
    return line.str();
}

std::string ItalianHelp::make_group(std::string group, bool isPositional, std::vector<const CLI::Option*> options) const
{
    // get_label returns an unknown key unchanged, so "Argomenti", already translated by
    // make_positionals, passes through intact.
    return Formatter::make_group(get_label(group), isPositional, options);
}

void UseItalianHelp(CLI::App& program)
{
    program.formatter(std::make_shared<ItalianHelp>());
    program.set_help_flag("-h,--help", "mostra questo aiuto");
    // Commands copy this group name when they are added, and the help lists them under it.
    program.group("Comandi");
}

} // namespace rubricon
