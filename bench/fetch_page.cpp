#include "engine/lookup/lookup_engine.h"

#include "null_window.h"

#include <cstdio>
#include <filesystem>
#include <string>

// Fetches one URL into a file the way a search does, for measuring a fetch
// of a large body as a whole process: fetch_page URL FILE.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: fetch_page URL FILE\n");
        return 2;
    }
    rubricon::bench::NullWindow window;
    // No update check runs, so the engine's own files never come about; the file's folder stands in for them.
    const std::string folder = std::filesystem::absolute(argv[2]).parent_path().string();
    rubricon::LookupEngine engine(window, rubricon::Hosts::FromEnvironment(), folder);
    engine.State().UpdateChecked = true;
    return engine.FetchPage(argv[1], argv[2]) ? 0 : 1;
}
