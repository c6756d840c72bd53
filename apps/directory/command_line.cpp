#include "directory_cli/command_line.h"

#include "command_line/italian_help.h"
#include "command_line/usage_complaint.h"
#include "command_line/usage_error.h"
#include "directory_cli/commands/database.h"
#include "directory_cli/commands/demo.h"
#include "directory_cli/commands/import.h"
#include "directory_cli/commands/remove.h"
#include "directory_cli/commands/serve.h"
#include "directory_cli/commands/upgrade.h"
#include "engine/build_config.h"
#include "engine/platform/platform.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <optional>

namespace rubricon::directory {

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

// What the parser left over, if anything; after "--" even "-x" is an argument, not an option.
std::optional<std::string> ExtrasComplaint(const std::vector<std::string>& args, const std::vector<std::string>& extras)
{
    const auto mark = std::find(args.begin(), args.end(), "--");
    for (const std::string& extra : extras) {
        if (extra == "--") {
            continue;
        }
        const bool option = extra.size() > 1 && extra.front() == '-' && std::find(args.begin(), mark, extra) != mark;
        return (option ? "opzione sconosciuta: " : "argomento in pi\xC3\xB9: ") + extra;
    }
    return std::nullopt;
}

} // namespace

std::string DefaultDatabasePath()
{
    return (std::filesystem::path(UserDataFolder()) / "rubricon" / "directory.sqlite").string();
}

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    CLI::App program("Il servizio elenco di Rubricon, su un file SQLite o su un server PostgreSQL.",
                     "rubricon-directory");
    UseItalianHelp(program);
    program.set_version_flag("--version", std::string("rubricon-directory ") + kVersionText,
                             "mostra la versione ed esce");
    program.allow_extras();
    program.require_subcommand(1);
    // What a command that can end in more than one way says it came to.
    int status = kDone;
    AddServe(program, out);
    AddImport(program, args, out);
    AddRemove(program, args, out, status);
    AddOverwrite(program, args, out, status);
    AddDemo(program, args, out);
    AddUpgrade(program, out);
    program.footer(
        "DATABASE \xC3\xA8 il percorso di un file SQLite oppure l'URI di un database PostgreSQL\n"
        "(postgresql://utente@host:porta/nome).\n"
        "\n"
        "  rubricon-directory COMANDO --help   aiuto di un comando");
    // What was left over is refused before the command's callback runs.
    program.parse_complete_callback([&] {
        if (const std::optional<std::string> complaint = ExtrasComplaint(args, program.remaining(true))) {
            throw UsageError(*complaint);
        }
    });

    // The command given, if any; its name heads every message, its help follows a usage error.
    const auto command = [&]() -> const CLI::App* {
        const std::vector<CLI::App*> given = program.get_subcommands();
        return given.empty() ? nullptr : given.front();
    };
    const auto refuse = [&](const std::string& complaint) {
        err << "rubricon-directory" << (command() ? " " + command()->get_name() : "") << ": " << complaint << "\n\n"
            << program.help();
        return kBadArguments;
    };
    // Without a command, a word in its place is an unknown one.
    const auto noCommand = [&] {
        const std::vector<std::string> extras = program.remaining();
        if (!extras.empty()) {
            return refuse("comando sconosciuto: " + extras.front());
        }
        err << program.help();
        return kBadArguments;
    };

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        program.parse(reversed);
        return status;
    } catch (const CLI::CallForHelp&) {
        if (!command() && !program.remaining().empty()) {
            return noCommand();
        }
        out << program.help();
        return kDone;
    } catch (const CLI::CallForVersion& version) {
        out << version.what() << "\n";
        return kDone;
    } catch (const CLI::ParseError& error) {
        if (!command()) {
            return noCommand();
        }
        // CLI11 finds a refused value or a missing operand before it heeds --help and what
        // was left over: those two come first.
        if (dynamic_cast<const CLI::ValidationError*>(&error) || dynamic_cast<const CLI::RequiredError*>(&error)) {
            if (program.get_help_ptr()->count() > 0 || command()->get_help_ptr()->count() > 0) {
                out << program.help();
                return kDone;
            }
            if (const std::optional<std::string> complaint = ExtrasComplaint(args, program.remaining(true))) {
                return refuse(*complaint);
            }
        }
        return refuse(UsageComplaint(*command(), error));
    } catch (const RootWithoutDatabase& error) {
        err << "rubricon-directory " << command()->get_name() << ": " << error.what() << "\n";
        return kBadArguments;
    } catch (const UsageError& error) {
        return refuse(error.what());
    } catch (const std::exception& error) {
        err << "rubricon-directory " << command()->get_name() << ": " << error.what() << "\n";
        return kFailed;
    }
}

} // namespace rubricon::directory
