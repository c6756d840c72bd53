/*
 * Starts a program with its input and output on pipes, then lets a test converse with it line by
 * line. Write feeds m_input, while ReadLine polls m_output and gathers bytes in m_pending, from
 * which it cuts lines. Wait, Stop and Kill reap the program and set m_pid to -1, which tells later
 * calls that there is nothing left to signal or wait for.
 */
#include "piped_program.h"

#include "run_program.h"
#include "scoped_temp_folder.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace rubricon::test {

PipedProgram::PipedProgram(const std::string& executable, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment, const std::string& folder)
    : m_errPath(folder + "/stderr")
{
    int input[2], output[2];
    // Without O_CLOEXEC the program would inherit the write end of its own input and never see it
    // end. The copies made by dup2 don't carry the flag, so its descriptors 0 and 1 stay open.
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make the pipes");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

    auto [argv, envp] = ToSpawnArrays(executable, arguments, environment);
    const int spawned = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    // The program's ends are closed here by now; holding output[1] would keep m_output from ever
    // reaching its end.
    m_input = input[1];
    m_output = output[0];
    if (spawned != 0) {
        throw std::runtime_error("cannot start " + executable);
    }
}

PipedProgram::~PipedProgram()
{
    // Kill also reaps, so no zombie is left behind.
    Kill();
    CloseInput();
    if (m_output >= 0) {
        ::close(m_output);
    }
}

void PipedProgram::Write(const std::string& text)
{
    // A program that has already left must fail the test's checks, not kill the test.
    std::signal(SIGPIPE, SIG_IGN);
    std::size_t sent = 0;
    while (sent < text.size()) {
        // A pipe may take part of the text, so the loop goes on from what was sent.
        const ssize_t n = ::write(m_input, text.data() + sent, text.size() - sent);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

void PipedProgram::CloseInput()
{
    if (m_input >= 0) {
        ::close(m_input);
    }
    // Marks it closed, so the destructor can't close a descriptor that has since reused the
    // number.
    m_input = -1;
}

std::optional<std::string> PipedProgram::ReadLine(std::chrono::milliseconds wait)
{
    // A fixed deadline: partial lines that trickle in don't extend the wait.
    const auto until = std::chrono::steady_clock::now() + wait;
    for (;;) {
        // Looks at the kept bytes first, as one read may bring several lines: "a\nb\nc" gives "a",
        // then "b" without another read, and leaves "c" pending.
        const auto end = m_pending.find('\n');
        if (end != std::string::npos) {
            std::string line = m_pending.substr(0, end);
            m_pending.erase(0, end + 1);
            return line;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        // Must return here, because a negative timeout would make poll wait forever.
        if (left.count() <= 0) {
            return std::nullopt;
        }
        pollfd ready {m_output, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            return std::nullopt;
        }
        char buffer[4096];
        const ssize_t n = ::read(m_output, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // The output has ended; an unfinished last line stays in m_pending, where ReadToEnd finds
        // it.
        if (n <= 0) {
            return std::nullopt;
        }
        m_pending.append(buffer, static_cast<std::size_t>(n));
    }
}

std::string PipedProgram::ReadToEnd(std::chrono::milliseconds wait)
{
    std::string all;
    // The wait starts anew for each line.
    while (const auto line = ReadLine(wait)) {
        all += *line + "\n";
    }
    // Text after the last newline is added without one, so the output comes back unchanged.
    all += m_pending;
    m_pending.clear();
    return all;
}

int PipedProgram::Wait()
{
    if (m_pid < 0) {
        return -1;
    }
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int PipedProgram::Stop(int signal)
{
    if (m_pid < 0) {
        return 0;
    }
    ::kill(m_pid, signal);
    int status = 0;
    while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
    }
    m_pid = -1;
    // A program that catches the signal and exits by itself gives 0.
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

void PipedProgram::Kill()
{
    if (m_pid < 0) {
        return;
    }
    ::kill(m_pid, SIGKILL);
    Wait();
}

std::string PipedProgram::Errors() const
{
    return ReadWholeFile(m_errPath);
}

} // namespace rubricon::test
