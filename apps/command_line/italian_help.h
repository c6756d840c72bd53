#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace rubricon {

// CLI11's help in Italian: the usage line first, the command before the options
// ("Uso: rubricon-directory COMANDO [OPZIONI]"), then the description and the sections;
// the values that a command takes follow its name, in the usage line and among the commands,
// and those with a description of their own are listed with it.
class ItalianHelp : public CLI::Formatter {
public:
    ItalianHelp();
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_positionals(const CLI::App* app) const override;
    std::string make_subcommand(const CLI::App* command) const override;
    std::string make_group(std::string group, bool isPositional,
                           std::vector<const CLI::Option*> options) const override;
};

// Gives program, and the commands added to it afterwards, the Italian help and -h, --help.
void UseItalianHelp(CLI::App& program);

} // namespace rubricon
