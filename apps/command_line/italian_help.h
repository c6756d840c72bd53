#pragma once

#include <CLI/CLI.hpp>

#include <string>
#include <vector>

namespace rubricon {

// CLI11's help in Italian: the usage line first, the command before the options
// ("Uso: rubricon-directory COMANDO [OPZIONI]"), then the description and the sections.
class ItalianHelp : public CLI::Formatter {
public:
    ItalianHelp();
    std::string make_help(const CLI::App* app, std::string name, CLI::AppFormatMode mode) const override;
    std::string make_usage(const CLI::App* app, std::string name) const override;
    std::string make_group(std::string group, bool isPositional,
                           std::vector<const CLI::Option*> options) const override;
};

// Gives program, and the commands added to it afterwards, the Italian help and -h, --help.
void UseItalianHelp(CLI::App& program);

} // namespace rubricon
