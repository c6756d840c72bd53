#include "directory/fill/demo_directory.h"
#include "directory_fixture.h"
#include "piped_program.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rubricon::directory::test {
namespace {

using rubricon::test::ProgramOutcome;
using rubricon::test::ReadWholeFile;
using rubricon::test::ScopedTempFolder;

// One lookup the documentation shows: where, the text as written, and the program's arguments.
struct Example {
    std::string where;
    std::string text;
    std::vector<std::string> arguments;
    // What a printf before a pipe gives it on standard input.
    std::optional<std::string> input {};
};

// The words of a command line as a shell splits them, for the quoting the
// examples use: blanks between words, "..." and '...' keeping blanks.
// Nothing when the line holds what a shell would read otherwise.
std::optional<std::vector<std::string>> ShellWords(std::string_view line)
{
    std::vector<std::string> words;
    std::optional<std::string> word;
    char quote = 0;
    for (const char c : line) {
        if (quote != 0) {
            if (c == quote) {
                quote = 0;
            } else {
                word->push_back(c);
            }
        } else if (c == ' ') {
            if (word) {
                words.push_back(*std::exchange(word, std::nullopt));
            }
        } else if (std::string_view("$`\\&|;<>()*?#~").find(c) != std::string_view::npos) {
            return std::nullopt;
        } else {
            if (!word) {
                word.emplace();
            }
            if (c == '"' || c == '\'') {
                quote = c;
            } else {
                word->push_back(c);
            }
        }
    }
    if (quote != 0) {
        return std::nullopt;
    }
    if (word) {
        words.push_back(*word);
    }
    return words;
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The text printf '...' writes, for the escapes the examples use; nothing for another.
std::optional<std::string> PrintfText(std::string_view format)
{
    std::string text;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '\\') {
            text.push_back(format[i]);
        } else if (i + 1 < format.size() && format[i + 1] == 'n') {
            text.push_back('\n');
            ++i;
        } else {
            return std::nullopt;
        }
    }
    return text;
}

// A command line that runs rubricon-lookup, maybe after "printf '...' |"; nothing for any other line.
std::optional<Example> LookupExample(const std::string& where, const std::string& line)
{
    std::string command = line;
    std::optional<std::string> input;
    const std::string printf = "printf '";
    const auto pipe = line.find("' | ");
    if (line.starts_with(printf) && pipe != std::string::npos) {
        input = PrintfText(std::string_view(line).substr(printf.size(), pipe - printf.size()));
        if (!input) {
            ADD_FAILURE() << where << ": a printf escape this test does not know: " << line;
            return std::nullopt;
        }
        command = line.substr(pipe + 4);
    }
    const std::string program = command.substr(0, command.find(' '));
    if (!(program == "rubricon-lookup" || program.ends_with("/rubricon-lookup"))) {
        return std::nullopt;
    }
    const auto words = ShellWords(command);
    if (!words) {
        ADD_FAILURE() << where << ": a shell would not read this as written: " << line;
        return std::nullopt;
    }
    // ascolta follows a router for ever; call_monitor_test follows a scripted one.
    if (std::find(words->begin(), words->end(), "ascolta") != words->end()) {
        return std::nullopt;
    }
    return Example {where, line, std::vector<std::string>(words->begin() + 1, words->end()), input};
}

// The README's terminal examples: its indented code lines that run rubricon-lookup.
// Its window examples are in the prose, as a user would type them into the fields.
std::vector<Example> ReadmeExamples(const std::string& path)
{
    const std::string text = ReadWholeFile(path);
    std::vector<Example> examples;
    for (const std::string& line : Lines(text)) {
        if (!line.starts_with("    ")) {
            continue;
        }
        if (auto example = LookupExample("README.md", line.substr(4))) {
            examples.push_back(std::move(*example));
        }
    }

    struct WindowExample {
        const char* pattern;
        std::vector<std::string> (*arguments)(const std::smatch&);
    };
    const WindowExample windowExamples[] = {
        {R"(surname \*([^*]+)\* in \*([^*]+)\*)",
         [](const std::smatch& m) {
             return std::vector<std::string> {"nome", m[1], "", m[2]};
         }},
        {R"(\*([^*]+)\* in \*([^*]+)\* with house number (\d+))",
         [](const std::smatch& m) {
             return std::vector<std::string> {"indirizzo", m[1], m[3], m[2]};
         }},
        {R"(prefix \*(\d+)\*, number \*(\d+)\*)",
         [](const std::smatch& m) {
             return std::vector<std::string> {"numero", m[1], m[2]};
         }},
    };
    // The prose wraps anywhere, inside a street's name too.
    const std::string prose = std::regex_replace(text, std::regex(R"(\s+)"), " ");
    for (const auto& window : windowExamples) {
        std::smatch match;
        if (!std::regex_search(prose, match, std::regex(window.pattern))) {
            ADD_FAILURE() << "README.md: no window example matching " << window.pattern;
            continue;
        }
        examples.push_back({"README.md, in the window", match[0], window.arguments(match)});
    }
    return examples;
}

// The groff text of a line as the reader of the page sees it; nothing for an escape not known here.
std::optional<std::string> AsShown(const std::string& line)
{
    const std::pair<std::string_view, std::string_view> escapes[] = {{"\\-", "-"}, {"\\(aq", "'"}, {"\\e", "\\"}};
    std::string shown;
    for (std::size_t i = 0; i < line.size();) {
        if (line[i] != '\\') {
            shown.push_back(line[i++]);
            continue;
        }
        bool known = false;
        for (const auto& [escape, character] : escapes) {
            if (std::string_view(line).substr(i).starts_with(escape)) {
                shown += character;
                i += escape.size();
                known = true;
                break;
            }
        }
        if (!known) {
            return std::nullopt;
        }
    }
    return shown;
}

// The lines of the manual page's ESEMPI section that run rubricon-lookup.
std::vector<Example> ManPageExamples(const std::string& path, const std::string& name)
{
    std::vector<Example> examples;
    bool inExamples = false;
    for (const std::string& line : Lines(ReadWholeFile(path))) {
        if (line.starts_with(".SH ")) {
            inExamples = line == ".SH ESEMPI";
        }
        if (!inExamples || line.starts_with(".")) {
            continue;
        }
        const auto shown = AsShown(line);
        if (!shown) {
            ADD_FAILURE() << name << ": an escape this test does not know: " << line;
            continue;
        }
        if (auto example = LookupExample(name, *shown)) {
            examples.push_back(std::move(*example));
        }
    }
    return examples;
}

// The real demo directory, made as `rubricon-directory demo` makes it, served
// on 127.0.0.1 for both of the program's services; the built rubricon-lookup
// runs each example and must find something.
TEST(DocumentedExamples, AreAnsweredByTheDemoDirectory)
{
    std::vector<Example> examples = ReadmeExamples(RUBRICON_SOURCE_DIR "/README.md");
    const std::vector<Example> manual =
        ManPageExamples(RUBRICON_SOURCE_DIR "/apps/lookup/rubricon-lookup.1", "rubricon-lookup.1");
    ASSERT_FALSE(examples.empty());
    ASSERT_FALSE(manual.empty());
    examples.insert(examples.end(), manual.begin(), manual.end());

    const ScopedTempFolder folder(false);
    {
        SqliteStore store(folder.File("demo.sqlite"), SqliteDb::Mode::create);
        GenerateDemo(store, kDemoEntries);
    }
    RunningService service(folder.File("demo.sqlite"));
    const std::string host = "127.0.0.1:" + std::to_string(service.Port());

    for (const Example& example : examples) {
        SCOPED_TRACE(example.where + ": " + example.text);
        const ScopedTempFolder temp(false);
        const std::vector<std::string> environment {"TEMP=" + temp.Path(), "RUBRICON_REVERSE_HOST=" + host,
                                                    "RUBRICON_DIRECTORY_HOST=" + host};
        ProgramOutcome outcome;
        if (example.input) {
            rubricon::test::PipedProgram program(RUBRICON_LOOKUP_EXECUTABLE, example.arguments, environment,
                                                 temp.Path());
            program.Write(*example.input);
            program.CloseInput();
            outcome.out = program.ReadToEnd();
            outcome.status = program.Wait();
            outcome.err = program.Errors();
        } else {
            outcome =
                rubricon::test::RunProgram(RUBRICON_LOOKUP_EXECUTABLE, example.arguments, environment, temp.Path());
        }
        // Nothing found ends with status 1 and the no-result message.
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.err, "");
        EXPECT_NE(outcome.out, "");
        EXPECT_EQ(outcome.out.find("{\"risultati\": []}"), std::string::npos) << outcome.out;
    }
}

// The README's block of commands that starts with the comment line first, as
// the package check cuts it out and runs it in a booted Debian.
std::string ReadmeBlock(const std::string& first)
{
    std::string block;
    bool in = false;
    for (const std::string& line : Lines(ReadWholeFile(RUBRICON_SOURCE_DIR "/README.md"))) {
        in = in ? line.starts_with("    ") : line == "    " + first;
        if (in) {
            block += line.substr(4) + "\n";
        }
    }
    return block;
}

// The manual page's block (.nf to .fi) that starts with the same comment line, as shown.
std::string ManPageBlock(const std::string& first)
{
    std::string block;
    bool in = false;
    for (const std::string& line : Lines(ReadWholeFile(RUBRICON_SOURCE_DIR "/apps/directory/rubricon-directory.1"))) {
        const auto shown = AsShown(line);
        in = in ? line != ".fi" : shown == first;
        if (in) {
            block += shown.value_or("(an escape this test does not know: " + line + ")") + "\n";
        }
    }
    return block;
}

// The publisher's commands that the package check runs from the README are
// the manual's, word for word.
TEST(DocumentedExamples, ThePublishersCommandsAreTheSameInTheManual)
{
    for (const char* first : {"# Replace the demo with your own entries", "# Back up", "# Restore"}) {
        SCOPED_TRACE(first);
        const std::string readme = ReadmeBlock(first);
        EXPECT_NE(readme.find("\n"), readme.rfind("\n")) << "README.md holds no such block";
        EXPECT_EQ(ManPageBlock(first), readme);
    }
}

} // namespace
} // namespace rubricon::directory::test
