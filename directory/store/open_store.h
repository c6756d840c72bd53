#pragma once

#include "directory/store/directory_store.h"

#include <memory>
#include <string>
#include <string_view>

namespace rubricon::directory {

// A postgresql:// or postgres:// connection URI; anything else is a SQLite file path.
bool IsPostgresLocation(std::string_view location);

// location as messages may show it: a connection URI without its password.
std::string LocationForMessages(const std::string& location);

// The store at location, SQLite or PostgreSQL.
std::unique_ptr<DirectoryStore> OpenStore(const std::string& location, StoreMode mode);

} // namespace rubricon::directory
