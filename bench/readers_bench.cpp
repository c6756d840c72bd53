/*
 * Times the page readers and the joining of a file's lines on generated text. Two benchmarks hand
 * a reader text already stripped of its line ends; the third times opening, joining and closing a
 * temporary file. Each builds its input before its loop, so that work is not timed.
 */
#include "bench_pages.h"
#include "engine/pages/directory_reply_reader.h"
#include "engine/pages/reverse_page_reader.h"
#include "engine/platform/text_file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace rubricon::bench {
namespace {

// The text as the reply file's reading hands it to the readers.
std::string Joined(std::string text)
{
    std::erase_if(text, [](char c) { return c == '\r' || c == '\n'; });
    return text;
}

void BM_ReadReversePage(benchmark::State& state)
{
    const std::string page = Joined(ReversePage(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        const auto read = ReadReversePage(page, "http://reverse.test/it/italy/");
        // A reader that gave up early would look fast, so a wrong contact marks the run as failed.
        if (read.contact.name != "Pasticceria Aurora") {
            state.SkipWithError("wrong contact");
        }
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * page.size()));
}
// The sizes are bytes: 1 << 20 is 1 MiB and 100 << 20 is 100 MiB.
BENCHMARK(BM_ReadReversePage)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);

void BM_ReadDirectoryReply(benchmark::State& state)
{
    const std::string reply = Joined(DirectoryReply(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadDirectoryReply(reply));
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_ReadDirectoryReply)->Arg(1000000)->Unit(benchmark::kMillisecond);

// A private folder holding one file, gone with the object.
class InputFile {
public:
    explicit InputFile(const std::string& bytes)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "rubricon-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so afterwards pattern holds the name of the folder it
        // made.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a folder");
        }
        m_folder = pattern;
        WriteFile(Path(), bytes);
    }
    // A copy would remove the same folder a second time, and while the other object still needed
    // it.
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile() { std::filesystem::remove_all(m_folder); }

    std::string Path() const { return m_folder + "/input"; }

private:
    std::string m_folder;
};

// The reading and joining of a reply file alone, to set beside "tr -d '\r\n'".
void BM_ReadJoinedLines(benchmark::State& state)
{
    // The line ends stay in here, since removing them is part of what is timed.
    const std::string bytes = ReversePage(static_cast<std::size_t>(state.range(0)));
    const InputFile input(bytes);
    for (auto _ : state) {
        TextFile file;
        file.Open(input.Path());
        benchmark::DoNotOptimize(file.ReadJoinedLines());
        file.Close();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReadJoinedLines)->Arg(100 << 20)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rubricon::bench

BENCHMARK_MAIN();
