#include "bench_pages.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Writes the benchmarks' inputs to a file, so that other tools can be timed on the same bytes.
int main(int argc, char** argv)
{
    const std::string kind = argc == 4 ? argv[1] : "";
    if (kind != "page" && kind != "reply") {
        std::fprintf(stderr, "uso: make_bench_page page BYTE FILE | reply RECORDS FILE\n");
        return 1;
    }
    const auto amount = static_cast<std::size_t>(std::strtoull(argv[2], nullptr, 10));
    rubricon::bench::WriteFile(argv[3], kind == "page" ? rubricon::bench::ReversePage(amount)
                                                       : rubricon::bench::DirectoryReply(amount));
    return 0;
}
