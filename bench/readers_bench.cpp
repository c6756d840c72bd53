#include "bench_pages.h"
#include "null_window.h"
#include "engine/lookup_engine.h"
#include "engine/temp_files.h"
#include "engine/text_file.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <unistd.h>
#include <vector>

namespace rubricon::bench {
namespace {

// A private TEMP folder holding the input once; each run reads a fresh hard
// link to it, since the readers delete the reply file they read.
class ReplyInput {
public:
    explicit ReplyInput(const std::string& bytes)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "rubricon-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a folder");
        m_folder = pattern;
        if (const char* old = std::getenv("TEMP"))
            m_oldTemp = old;
        ::setenv("TEMP", m_folder.c_str(), 1);
        m_input = m_folder + "/input";
        WriteFile(m_input, bytes);
        m_size = bytes.size();
    }
    ReplyInput(const ReplyInput&) = delete;
    ReplyInput& operator=(const ReplyInput&) = delete;
    ~ReplyInput()
    {
        std::filesystem::remove_all(m_folder);
        if (m_oldTemp)
            ::setenv("TEMP", m_oldTemp->c_str(), 1);
        else
            ::unsetenv("TEMP");
    }

    void PlaceReply() const
    {
        if (::link(m_input.c_str(), ReplyFilePath().c_str()) != 0)
            throw std::runtime_error("cannot link the reply file");
    }
    std::size_t Size() const { return m_size; }

private:
    std::string m_folder;
    std::optional<std::string> m_oldTemp;
    std::string m_input;
    std::size_t m_size = 0;
};

// Runs read over input, placed afresh before each pass as a fetch leaves it
// (the readers delete the reply file when done); returns the engine to check.
template <class Read>
void TimeReader(benchmark::State& state, const ReplyInput& input, LookupEngine& engine, Read read)
{
    for (auto _ : state) {
        state.PauseTiming();
        input.PlaceReply();
        state.ResumeTiming();
        read(engine);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.Size()));
}

void BM_ParseHTML(benchmark::State& state)
{
    const ReplyInput input(ReversePage(static_cast<std::size_t>(state.range(0))));
    NullWindow window;
    LookupEngine engine(window, Hosts {"reverse.test", "directory.test"});
    TimeReader(state, input, engine, [](LookupEngine& e) { e.ParseHTML(ReplyFilePath()); });
    if (engine.State().ContactName != "Pasticceria Aurora")
        state.SkipWithError("wrong contact");
}
BENCHMARK(BM_ParseHTML)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);

void BM_ParseHTML2(benchmark::State& state)
{
    const ReplyInput input(DirectoryReply(static_cast<std::size_t>(state.range(0))));
    NullWindow window;
    LookupEngine engine(window, Hosts {"reverse.test", "directory.test"});
    TimeReader(state, input, engine, [](LookupEngine& e) { e.ParseHTML2(ReplyFilePath()); });
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * state.range(0)));
}
BENCHMARK(BM_ParseHTML2)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The reading and joining alone, to set beside "tr -d '\r\n'".
void BM_ReadJoinedLines(benchmark::State& state)
{
    const ReplyInput input(ReversePage(static_cast<std::size_t>(state.range(0))));
    input.PlaceReply();
    for (auto _ : state) {
        TextFile file;
        file.Open(ReplyFilePath());
        benchmark::DoNotOptimize(file.ReadJoinedLines());
        file.Close();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * input.Size()));
}
BENCHMARK(BM_ReadJoinedLines)->Arg(100 << 20)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace rubricon::bench

BENCHMARK_MAIN();
