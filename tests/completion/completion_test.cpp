/*
 * Checks the bash completion scripts by running them in bash as a press of Tab would. Complete
 * sets up the shell's state, calls the function that the script registered and returns its sorted
 * answers. The tests compare these with tables written here, or with the commands and options that
 * HelpListing reads from the executables' own help; a command added to a program but not to its
 * script thus fails a test. The fixture supplies a folder with known names for file completion,
 * and skips its tests where bash-completion is missing.
 */
#include "run_program.h"
#include "scoped_temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace rubricon {
namespace {

using test::ScopedTempFolder;

constexpr const char* kBashCompletion = "/usr/share/bash-completion/bash_completion";

// Bash completes the command line words (the last is the word being typed)
// as it would on Tab, in folder: bash-completion's helpers, then the
// program's script; the answers come one a line, sorted.
std::vector<std::string> Complete(const std::string& program, const std::vector<std::string>& words,
                                  const std::string& folder)
{
    // The script is found by the program's name, so a completion file must be called exactly like
    // the command it completes.
    const std::string script = std::string(RUBRICON_COMPLETIONS_DIR) + "/" + program;
    // Rebuilds the variables that bash gives a completion function. The words rubricon-lookup,
    // --limite, =, 3, nu become the line "rubricon-lookup --limite=3 nu" with COMP_CWORD 4, and an
    // empty last word leaves a blank at the end of the line. The function's name is cut from what
    // complete -p prints after -F. Status 3 means that the folder or a script could not be entered
    // or loaded, 4 that no function was registered.
    const std::string body =
        "cd \"$FOLDER\" || exit 3\n"
        "source " +
        std::string(kBashCompletion) +
        " || exit 3\n"
        "source \"$SCRIPT\" || exit 3\n"
        "COMP_WORDS=(\"$@\")\n"
        "COMP_CWORD=$(($# - 1))\n"
        // As typed: "=" joins the words beside it, as in --db=file.
        "COMP_LINE=\"\"; last=\"\"\n"
        "for word in \"$@\"; do\n"
        "  if [ -z \"$COMP_LINE\" ] || [ \"$word\" = = ] || [ \"$last\" = = ]; then COMP_LINE+=$word;\n"
        "  else COMP_LINE+=\" $word\"; fi\n"
        "  last=$word\n"
        "done\n"
        "COMP_POINT=${#COMP_LINE}\n"
        "function=$(complete -p \"$1\" | sed -n 's/.*-F \\([^ ]*\\) .*/\\1/p')\n"
        "[ -n \"$function\" ] || exit 4\n"
        "\"$function\" \"$1\" \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD-1]}\"\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    // After -c and the script text, bash takes the next argument as $0; without the extra "bash"
    // the program's name would land there and be missing from $@.
    std::vector<std::string> arguments {"-c", body, "bash"};
    arguments.insert(arguments.end(), words.begin(), words.end());
    const ScopedTempFolder outputs(false);
    const test::ProgramOutcome outcome = test::RunProgram(
        "/bin/bash", arguments, {"PATH=/usr/bin:/bin", "FOLDER=" + folder, "SCRIPT=" + script}, outputs.Path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    std::vector<std::string> answers;
    std::istringstream lines(outcome.out);
    for (std::string line; std::getline(lines, line);) {
        // With an empty COMPREPLY printf still writes one newline, which must not count as an
        // answer.
        if (!line.empty()) {
            answers.push_back(line);
        }
    }
    // Callers rely on this order: the expected tables are compared element by element, and
    // ExpectCompletionAsTheHelp searches the answers with binary_search.
    std::sort(answers.begin(), answers.end());
    return answers;
}

using Answers = std::vector<std::string>;

// What a program's own help lists in one of its sections ("Comandi:", "Opzioni:"): each
// line's first word, or for options every long name the line starts with.
std::set<std::string> HelpListing(const std::string& program, const std::vector<std::string>& arguments,
                                  const std::string& section)
{
    const ScopedTempFolder outputs(false);
    const test::ProgramOutcome outcome =
        test::RunProgram(program, arguments, {"HOME=" + outputs.Path()}, outputs.Path());
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    // An item starts two spaces in; a longer description goes on further in.
    const std::regex item(section == "Opzioni:" ? R"(^  (?:-\w, ?)?(--[\w-]+))" : R"(^  (\w+))");
    std::set<std::string> names;
    std::istringstream lines(outcome.out);
    // A section runs from the line that equals its heading to the first line that is empty or
    // starts at the margin. Lines indented further match no item but do not end it, so wrapped
    // descriptions are passed over. An option line such as "  -h,--help" yields --help.
    bool inside = false;
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (line == section) {
            inside = true;
        } else if (inside && std::regex_search(line, match, item)) {
            names.insert(match[1]);
        } else if (inside && (line.empty() || line.front() != ' ')) {
            inside = false;
        }
    }
    return names;
}

Answers Sorted(const std::set<std::string>& names)
{
    // A set is already walked in ascending order, the same order that Complete sorts by, so the
    // two can be compared directly.
    return Answers(names.begin(), names.end());
}

// Completion offers every command and option that the program's help lists, and no other:
// the help is CLI11's, made from the definitions the program parses with.
void ExpectCompletionAsTheHelp(const std::string& program, const std::string& executable, const std::string& folder)
{
    const std::set<std::string> commands = HelpListing(executable, {"--help"}, "Comandi:");
    // An empty listing, as after a change of the heading, would leave the loops below nothing to
    // check, so the test stops here.
    ASSERT_FALSE(commands.empty());
    // Commands must match exactly, while the options before a command are checked one way only:
    // each of the program's must be offered, and further ones are let through.
    EXPECT_EQ(Complete(program, {program, ""}, folder), Sorted(commands));
    const std::set<std::string> programOptions = HelpListing(executable, {"--help"}, "Opzioni:");
    const Answers beforeCommand = Complete(program, {program, "--"}, folder);
    for (const std::string& option : programOptions) {
        EXPECT_TRUE(std::binary_search(beforeCommand.begin(), beforeCommand.end(), option))
            << option << " is not completed";
    }
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const std::set<std::string> own = HelpListing(executable, {command, "--help"}, "Opzioni:");
        ASSERT_FALSE(own.empty());
        // After a command the script must offer all of that command's own options. It may add
        // those of the program, but an option found in neither help is an error.
        std::set<std::string> either = programOptions;
        either.insert(own.begin(), own.end());
        const Answers offered = Complete(program, {program, command, "--"}, folder);
        for (const std::string& option : own) {
            EXPECT_TRUE(std::binary_search(offered.begin(), offered.end(), option)) << option << " is not completed";
        }
        for (const std::string& option : offered) {
            EXPECT_TRUE(either.contains(option)) << option << " is completed but takes no part in " << command;
        }
    }
}

// Each test gets a new folder holding two files and one subfolder, and Complete runs the shell
// inside it, so these three names are the whole answer where any file may follow.
class Completion : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test's body from running, so a machine without the helpers
        // reports skipped tests, not failures from status 3.
        if (!std::filesystem::exists(kBashCompletion)) {
            GTEST_SKIP() << "bash-completion is not installed";
        }
        // The files are empty because completion looks at names alone. Renaming them means
        // changing the rows for --db and import in RubriconDirectory too.
        test::WriteWholeFile(m_folder.File("rubrica.sqlite"), "");
        test::WriteWholeFile(m_folder.File("voci.csv"), "");
        ::mkdir(m_folder.File("dati").c_str(), 0700);
    }
    const ScopedTempFolder m_folder {false};
};

// The windowed program has no help to hold its completion to: its two options are listed here.
TEST_F(Completion, Rubricon)
{
    const struct {
        const char* name;
        std::vector<std::string> words;
        Answers answers;
    } cases[] = {
        {"both options", {"rubricon", "--"}, {"--chiamate", "--version"}},
        {"one begun", {"rubricon", "--ch"}, {"--chiamate"}},
        {"the router's address is typed", {"rubricon", "--chiamate", ""}, {}},
        {"nothing after --version", {"rubricon", "--version", "--"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Complete("rubricon", c.words, m_folder.Path()), c.answers);
    }
}

TEST_F(Completion, RubriconLookup)
{
    struct Case {
        const char* name;
        std::vector<std::string> words;
        Answers answers;
    };
    // Bash splits a typed --limite=3 at the sign, so those rows hold "=" as a word of its own.
    // Answers must be listed in sorted order, and an empty list states that nothing may be
    // offered.
    const Case cases[] = {
        {"every command",
         {"rubricon-lookup", ""},
         {"aggiornamenti", "agi", "ascolta", "indirizzo", "nome", "numeri", "numero"}},
        {"commands by their start", {"rubricon-lookup", "num"}, {"numeri", "numero"}},
        {"the command after options and their values",
         {"rubricon-lookup", "--limite", "3", "--json", "as"},
         {"ascolta"}},
        {"no command after the command", {"rubricon-lookup", "numero", ""}, {}},
        {"options",
         {"rubricon-lookup", "--"},
         {"--help", "--json", "--limite", "--notifica", "--proxy", "--sostituisci", "--version"}},
        {"options that suit ascolta",
         {"rubricon-lookup", "ascolta", "--"},
         {"--help", "--json", "--limite", "--notifica", "--proxy"}},
        {"options that suit agi", {"rubricon-lookup", "agi", "--s"}, {"--sostituisci"}},
        {"no guess at a limit", {"rubricon-lookup", "--limite", ""}, {}},
        {"no guess at a proxy", {"rubricon-lookup", "--proxy", ""}, {}},
        {"no guess at a limit written --limite=", {"rubricon-lookup", "--limite", "=", ""}, {}},
        {"the command after --limite=value", {"rubricon-lookup", "--limite", "=", "3", "nu"}, {"numeri", "numero"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Complete("rubricon-lookup", c.words, m_folder.Path()), c.answers);
    }
}

// Loaded without bash-completion's helpers, as a user may source it by hand,
// a script completes nothing and says nothing on a Tab.
TEST(CompletionWithoutItsHelpers, IsQuiet)
{
    for (const char* program : {"rubricon-lookup", "rubricon-directory"}) {
        SCOPED_TRACE(program);
        const std::string script = std::string(RUBRICON_COMPLETIONS_DIR) + "/" + program;
        // Unlike Complete, this loads the script alone and sets the variables by hand for a line
        // with the program's name, a blank and nothing typed yet.
        const std::string body =
            "source \"$SCRIPT\" || exit 3\n"
            "COMP_WORDS=(\"$1\" \"\"); COMP_CWORD=1; COMP_LINE=\"$1 \"; COMP_POINT=${#COMP_LINE}\n"
            "function=$(complete -p \"$1\" | sed -n 's/.*-F \\([^ ]*\\) .*/\\1/p')\n"
            "\"$function\" \"$1\" \"\" \"$1\"\n"
            "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
        const ScopedTempFolder outputs(false);
        const test::ProgramOutcome outcome = test::RunProgram(
            "/bin/bash", {"-c", body, "bash", program}, {"PATH=/usr/bin:/bin", "SCRIPT=" + script}, outputs.Path());
        EXPECT_EQ(outcome.status, 0);
        // This also catches a script that registers no function: bash would then try to run an
        // empty command name and complain here.
        EXPECT_EQ(outcome.err, "");
        // A single newline is what printf writes for an empty COMPREPLY; an answer would put text
        // before it.
        EXPECT_EQ(outcome.out, "\n");
    }
}

TEST_F(Completion, RubriconLookupAsItsHelp)
{
    // The name picks the completion script and the executable supplies the help, so both must
    // belong to the same program.
    ExpectCompletionAsTheHelp("rubricon-lookup", RUBRICON_LOOKUP_EXECUTABLE, m_folder.Path());
}

TEST_F(Completion, RubriconDirectory)
{
    struct Case {
        const char* name;
        std::vector<std::string> words;
        Answers answers;
    };
    // The rows that complete file names depend on the fixture's folder: "ru" finds rubrica.sqlite,
    // "v" and "vo" find voci.csv. The x.sqlite in other rows is only a value to step over on the
    // way to the command, and no such file exists there.
    const Case cases[] = {
        {"every command", {"rubricon-directory", ""}, {"demo", "import", "overwrite", "remove", "serve", "upgrade"}},
        {"a command by its start", {"rubricon-directory", "se"}, {"serve"}},
        {"file names for --db", {"rubricon-directory", "serve", "--db", ""}, {"dati", "rubrica.sqlite", "voci.csv"}},
        {"file names for --db by their start", {"rubricon-directory", "demo", "--db", "ru"}, {"rubrica.sqlite"}},
        {"--db=", {"rubricon-directory", "upgrade", "--db", "=", "v"}, {"voci.csv"}},
        {"the file to import", {"rubricon-directory", "import", "vo"}, {"voci.csv"}},
        {"the options of serve",
         {"rubricon-directory", "serve", "--"},
         {"--contact", "--db", "--help", "--latest-version", "--listen", "--threads"}},
        {"the options of demo", {"rubricon-directory", "demo", "--"}, {"--db", "--entries", "--help"}},
        {"the command after --db and its value", {"rubricon-directory", "--db", "x.sqlite", "rem"}, {"remove"}},
        {"the command after --db=value", {"rubricon-directory", "--db", "=", "x.sqlite", "rem"}, {"remove"}},
        {"no guess at an address", {"rubricon-directory", "serve", "--listen", ""}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Complete("rubricon-directory", c.words, m_folder.Path()), c.answers);
    }
}

TEST_F(Completion, RubriconDirectoryAsItsHelp)
{
    // The table above pins chosen cases, such as file names and values; this covers each command
    // in the help, so a new one is checked without a new row.
    ExpectCompletionAsTheHelp("rubricon-directory", RUBRICON_DIRECTORY_EXECUTABLE, m_folder.Path());
}

} // namespace
} // namespace rubricon
