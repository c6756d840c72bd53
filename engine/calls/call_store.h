#pragma once

#include "engine/calls/call_grouping.h"
#include "engine/pages/contact.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rubricon {

namespace directory {
class SqliteDb;
}

// A call as the list keeps it.
struct StoredCall {
    std::int64_t id = 0;
    Call call;
    // When this machine saw it start, in seconds since 1970: what retention counts from.
    std::int64_t startedAt = 0;
    // The holder as looked up, Windows-1252; when the directory knows none,
    // only the town, which then holds the number's district or "cellulare".
    Contact holder;
};

// The calls kept in an SQLite file of the user's own, newest first. A
// removed call is overwritten in the file, not only unlinked from it.
class CallStore {
public:
    // Makes the file (readable by its owner only) and its folder when missing.
    explicit CallStore(const std::string& path);
    CallStore(const CallStore&) = delete;
    CallStore& operator=(const CallStore&) = delete;
    ~CallStore();

    // Returns the id that Update and SetHolder take.
    std::int64_t Add(const Call& call, std::int64_t startedAt);
    void Update(std::int64_t id, const Call& call);
    void SetHolder(std::int64_t id, const Contact& holder);
    std::vector<StoredCall> All();
    // Removes the calls older than days before now; returns how many.
    int Prune(std::int64_t now, int days);
    // Removes every call and leaves none of their bytes in the file.
    void Clear();

private:
    std::unique_ptr<directory::SqliteDb> m_db;
};

// Where the list is kept: $XDG_DATA_HOME/rubricon/chiamate.sqlite, or under
// ~/.local/share when XDG_DATA_HOME is unset or not an absolute path.
std::string CallStorePath();

// How long the calls are kept unless the user says otherwise.
inline constexpr int kDefaultDaysKept = 90;

} // namespace rubricon
