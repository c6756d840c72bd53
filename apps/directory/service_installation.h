#pragma once

#include <optional>
#include <string>
#include <vector>

namespace rubricon::directory {

// The packaged service on this machine: the user it runs as, the database it serves, and the
// settings file that named that database (empty when the package's default was taken).
struct ServiceInstallation {
    std::string user;
    std::string database;
    std::string settingsFile {};
};

// The installed service, found by its settings file (DATABASE=...) or else by its user, whose
// database is then the package's default one; nullopt on a machine without the package.
std::optional<ServiceInstallation> FindServiceInstallation(const std::string& settingsFile, const std::string& user,
                                                           const std::string& packageDatabase);

// The command a root shell should type instead: args run as the service's user on its database.
// A database named with a password is read from the settings file as the command runs, so the
// password never reaches the screen.
std::string CommandAsServiceUser(const ServiceInstallation& service, const std::vector<std::string>& args);

} // namespace rubricon::directory
