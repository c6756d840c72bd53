#pragma once

#include <string>
#include <vector>

namespace rubricon::test {

struct ProgramOutcome {
    int status = -1; // the exit status; -1 when it did not start or did not exit
    std::string out, err;
};

// The argument and environment arrays that posix_spawn takes; they point
// into the given strings, which must outlive them.
struct SpawnArrays {
    std::vector<char*> argv, envp;
};
SpawnArrays ToSpawnArrays(const std::string& executable, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment);

// Runs executable with only the given environment and waits for it; its
// output goes through files in folder.
ProgramOutcome RunProgram(const std::string& executable, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, const std::string& folder);

} // namespace rubricon::test
