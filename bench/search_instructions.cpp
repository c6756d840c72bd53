// Answers each search of a mix file, as the service's router does for a
// request, with callgrind counting the instructions of each answer alone:
//
//   valgrind --tool=callgrind --collect-atstart=no --callgrind-out-file=OUT/out.%p search_instructions DB MIX COUNT
//
// leaves one dump per search in OUT, whose "summary:" lines are the counts
// (bench/search_instructions.sh reads them). Run outside valgrind it answers
// the searches and does nothing else. With a fourth argument, "profile",
// the searches' instructions go to one dump, for callgrind_annotate; with
// "replies", each target and its reply are written out, for `cmp` of two
// builds or two layouts (bench/directory_replies.sh).
#include "directory/service/request_router.h"
#include "directory/service/service_metrics.h"
#include "directory/store/open_store.h"

#include <valgrind/callgrind.h>

#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    using namespace rubricon::directory;
    const std::string_view mode = argc == 5 ? argv[4] : "";
    if ((argc != 4 && argc != 5) || (argc == 5 && mode != "profile" && mode != "replies")) {
        std::cerr << "usage: search_instructions DB MIX COUNT [profile|replies]\n";
        return 2;
    }
    const std::unique_ptr<DirectoryStore> store = OpenStore(argv[1], StoreMode::read);
    ServiceMetrics metrics;
    RequestRouter router(*store, ServiceSettings("0"), metrics);
    std::ifstream mix(argv[2]);
    const std::size_t count = std::stoul(argv[3]);
    const bool dumpEach = argc == 4;
    // One search first, outside the count: its statements are prepared then, once for the service's life.
    std::string target;
    std::getline(mix, target);
    const HttpReply first = router.Answer(target);
    if (mode == "replies") {
        std::cout << "== " << target << '\n' << first.body << '\n';
    }
    std::size_t bytes = 0;
    for (std::size_t done = 0; done < count && std::getline(mix, target); ++done) {
        CALLGRIND_TOGGLE_COLLECT;
        const HttpReply reply = router.Answer(target);
        CALLGRIND_TOGGLE_COLLECT;
        if (dumpEach) {
            CALLGRIND_DUMP_STATS;
        }
        bytes += reply.body.size();
        if (mode == "replies") {
            std::cout << "== " << target << '\n' << reply.body << '\n';
        }
    }
    std::cerr << "mean reply " << bytes / std::max<std::size_t>(count, 1) << " B\n";
    return 0;
}
