#include "lookup/stop_signals.h"

#include "engine/platform/temp_files.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <pthread.h>
#include <thread>
#include <vector>

namespace rubricon::lookup {

namespace {

struct Registry {
    std::mutex mutex;
    std::vector<std::string> folders;
};

// Never destroyed: the signal thread may still use it while the process exits.
Registry& Folders()
{
    static auto* registry = new Registry;
    return *registry;
}

sigset_t StopSignals()
{
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&signals, signal);
    }
    return signals;
}

[[noreturn]] void AwaitStopSignal(sigset_t signals)
{
    int signal = SIGTERM;
    while (sigwait(&signals, &signal) != 0) {
    }
    // Held to the end, so that no folder is given up while the removal runs.
    Folders().mutex.lock();
    for (const auto& folder : Folders().folders) {
        RemoveProcessFolder(folder);
    }
    // The parent learns how the process ended, as if no handler had been there.
    std::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    std::_Exit(128 + signal);
}

} // namespace

void RemoveFoldersOnStopSignals()
{
    const sigset_t signals = StopSignals();
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread(AwaitStopSignal, signals).detach();
}

FolderRemovedOnStop::FolderRemovedOnStop(const std::string& path) : m_path(path)
{
    if (m_path.empty()) {
        return;
    }
    const std::lock_guard lock(Folders().mutex);
    Folders().folders.push_back(m_path);
}

FolderRemovedOnStop::~FolderRemovedOnStop()
{
    if (m_path.empty()) {
        return;
    }
    const std::lock_guard lock(Folders().mutex);
    auto& folders = Folders().folders;
    if (const auto found = std::find(folders.begin(), folders.end(), m_path); found != folders.end()) {
        folders.erase(found);
    }
}

} // namespace rubricon::lookup
