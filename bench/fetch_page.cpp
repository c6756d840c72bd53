#include "engine/lookup_engine.h"

#include "null_window.h"

#include <cstdio>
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
    rubricon::LookupEngine engine(window);
    engine.State().UpdateChecked = true;
    return engine.ScaricaPagina(argv[1], argv[2]) ? 0 : 1;
}
