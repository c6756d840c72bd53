#include "directory_cli/service_installation.h"

#include "directory/store/open_store.h"

#include <pwd.h>

#include <fstream>

namespace rubricon::directory {

namespace {

// A value as a shell file may write it: bare, or in one pair of single or double quotes.
std::string Unquoted(std::string value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

// An argument a shell reads back as it is.
std::string ShellWord(const std::string& word)
{
    if (!word.empty() && word.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                                "_-./:@+,=") == std::string::npos) {
        return word;
    }
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

} // namespace

std::optional<ServiceInstallation> FindServiceInstallation(const std::string& settingsFile, const std::string& user,
                                                           const std::string& packageDatabase)
{
    std::ifstream settings(settingsFile);
    if (!settings && !getpwnam(user.c_str())) {
        return std::nullopt;
    }
    ServiceInstallation found {user, packageDatabase};
    std::string line;
    // The last assignment wins, as when the unit reads the file.
    while (std::getline(settings, line)) {
        if (line.rfind("DATABASE=", 0) == 0) {
            found.database = Unquoted(line.substr(9));
            found.settingsFile = settingsFile;
        }
    }
    return found;
}

std::string CommandAsServiceUser(const ServiceInstallation& service, const std::vector<std::string>& args)
{
    std::string command = "runuser -u " + ShellWord(service.user) + " -- rubricon-directory";
    for (const std::string& arg : args) {
        command += " " + ShellWord(arg);
    }
    if (LocationForMessages(service.database) != service.database && !service.settingsFile.empty()) {
        // Root's shell reads the file before runuser runs; the service's user need not be able to.
        return command + " --db \"$(. " + ShellWord(service.settingsFile) + " && printf %s \"$DATABASE\")\"";
    }
    return command + " --db " + ShellWord(service.database);
}

} // namespace rubricon::directory
