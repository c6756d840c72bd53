#include "directory/store/open_store.h"

#include "directory/store/postgres_store.h"
#include "directory/store/sqlite_store.h"

#include <algorithm>

namespace rubricon::directory {

bool IsPostgresLocation(std::string_view location)
{
    return location.starts_with("postgresql://") || location.starts_with("postgres://");
}

std::string LocationForMessages(const std::string& location)
{
    if (!IsPostgresLocation(location)) {
        return location;
    }
    std::string shown = location;
    // postgresql://user:password@host/...: the password goes.
    const std::size_t authority = shown.find("://") + 3;
    const std::size_t at = shown.find('@', authority);
    const std::size_t colon = shown.find(':', authority);
    if (at != std::string::npos && colon < at && shown.find('/', authority) > at) {
        shown.replace(colon + 1, at - colon - 1, "***");
    }
    // ...?password=secret&...: so does this one.
    const std::size_t query = shown.find('?');
    if (query != std::string::npos) {
        for (std::size_t key = shown.find("password=", query); key != std::string::npos;
             key = shown.find("password=", key + 1)) {
            if (shown[key - 1] == '?' || shown[key - 1] == '&') {
                const std::size_t end = std::min(shown.find('&', key), shown.size());
                shown.replace(key + 9, end - key - 9, "***");
            }
        }
    }
    return shown;
}

std::unique_ptr<DirectoryStore> OpenStore(const std::string& location, StoreMode mode)
{
    if (IsPostgresLocation(location)) {
        return std::make_unique<PostgresStore>(location, mode);
    }
    return std::make_unique<SqliteStore>(location,
                                         mode == StoreMode::create ? SqliteDb::Mode::create : SqliteDb::Mode::existing);
}

} // namespace rubricon::directory
