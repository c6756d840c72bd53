#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace rubricon::test {

// A built program talked to over pipes as it runs, the way Asterisk talks
// to an AGI program; its standard error goes to a file in folder.
class PipedProgram {
public:
    PipedProgram(const std::string& executable, const std::vector<std::string>& arguments,
                 const std::vector<std::string>& environment, const std::string& folder);
    PipedProgram(const PipedProgram&) = delete;
    PipedProgram& operator=(const PipedProgram&) = delete;
    // Kills the program if it still runs.
    ~PipedProgram();

    void Write(const std::string& text);
    void CloseInput();
    // The next line of its standard output without its end, or nothing when
    // the output ends or no line comes within the wait.
    std::optional<std::string> ReadLine(std::chrono::milliseconds wait = std::chrono::seconds(60));
    // Everything it writes until it closes its output, or until the wait is over.
    std::string ReadToEnd(std::chrono::milliseconds wait = std::chrono::seconds(60));
    // Waits for it to exit; its exit status, or -1 when a signal ended it.
    int Wait();
    void Kill();
    // Sends signal and waits for the program to end: the signal that ended it, or 0 when it exited.
    int Stop(int signal);
    std::string Errors() const;

private:
    pid_t m_pid = -1;
    int m_input = -1;
    int m_output = -1;
    std::string m_pending;
    std::string m_errPath;
};

} // namespace rubricon::test
