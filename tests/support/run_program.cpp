/*
 * Runs a program to its end and returns its exit status and what it wrote. ToSpawnArrays prepares
 * the pointer arrays, RunProgram spawns with standard output and error sent to files, waits, and
 * then reads the files back. With files the program can't stall on a full pipe while nobody reads.
 */
#include "run_program.h"

#include "scoped_temp_folder.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

namespace rubricon::test {

SpawnArrays ToSpawnArrays(const std::string& executable, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment)
{
    SpawnArrays arrays;
    // The program's own path comes first by convention: "/bin/x" with {"-v"} gives "/bin/x", "-v",
    // null. The cast only suits the signature of posix_spawn, which doesn't change the strings.
    arrays.argv.push_back(const_cast<char*>(executable.c_str()));
    for (const auto& argument : arguments) {
        arrays.argv.push_back(const_cast<char*>(argument.c_str()));
    }
    arrays.argv.push_back(nullptr);
    for (const auto& variable : environment) {
        arrays.envp.push_back(const_cast<char*>(variable.c_str()));
    }
    // With no variables this null is the sole entry, which means an empty environment, not the
    // caller's.
    arrays.envp.push_back(nullptr);
    return arrays;
}

ProgramOutcome RunProgram(const std::string& executable, const std::vector<std::string>& arguments,
                          const std::vector<std::string>& environment, const std::string& folder)
{
    const std::string outPath = folder + "/stdout", errPath = folder + "/stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC clears what an earlier run left in the same folder.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    auto [argv, envp] = ToSpawnArrays(executable, arguments, environment);

    ProgramOutcome outcome;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The outcome still has status -1 and empty texts.
    if (spawned != 0) {
        return outcome;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // Read after the wait, when the program has finished writing.
    outcome.out = ReadWholeFile(outPath);
    outcome.err = ReadWholeFile(errPath);
    return outcome;
}

} // namespace rubricon::test
