#pragma once

#include <string>

namespace rubricon::lookup {

// From now on SIGTERM, SIGINT and SIGHUP end the process as they would by
// themselves, but only after the folders registered at that moment are
// removed, so that a run stopped in the middle of a fetch leaves nothing of
// the person looked up. Call once, from main, before any other thread starts:
// the signals are blocked in every thread and awaited on a thread of their own.
void RemoveFoldersOnStopSignals();

// Registers a process folder for removal on those signals while it lives.
class FolderRemovedOnStop {
public:
    explicit FolderRemovedOnStop(const std::string& path);
    FolderRemovedOnStop(const FolderRemovedOnStop&) = delete;
    FolderRemovedOnStop& operator=(const FolderRemovedOnStop&) = delete;
    ~FolderRemovedOnStop();

private:
    std::string m_path;
};

} // namespace rubricon::lookup
