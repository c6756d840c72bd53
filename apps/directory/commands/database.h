#pragma once

#include "command_line/usage_error.h"

#include <CLI/CLI.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace rubricon::directory {

// Root without --db where the package is installed: the message names the command to type
// instead. Refused as a usage error, without the command's help: only the user was wrong.
class RootWithoutDatabase : public UsageError {
public:
    using UsageError::UsageError;
};

// Adds --db, the database that every command works on, to command.
void AddDatabaseOption(CLI::App& command, std::string& db);

// Throws RootWithoutDatabase when root leaves out --db on a machine with the service
// installed: the command would fill root's home folder, not the service's database.
void RefuseRootWithoutDatabase(const CLI::App& command, const std::vector<std::string>& args);

// Throws Error when path names an SQLite file that is not there: opening it would make an empty one.
void RefuseMissingDatabase(const std::string& path);

// Creates the folder that is to hold the file at path.
void MakeParentFolder(const std::string& path);

// A write that would fill the disk is refused before it starts rather than failing hours in:
// throws Error when the SQLite file at databasePath has no room for what, as big as csvBytes of CSV.
void RefuseWithoutRoom(const std::string& databasePath, std::uintmax_t csvBytes, const std::string& what);

} // namespace rubricon::directory
