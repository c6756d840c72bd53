#pragma once

#include "directory/service/directory_server.h"
#include "directory/service/threaded_service.h"
#include "directory/store/directory_store.h"
#include "directory/store/sqlite_store.h"
#include "engine/build_config.h"
#include "scoped_temp_folder.h"

#include <boost/asio/io_context.hpp>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace rubricon::directory::test {

// A small directory: two Rossi in Roma (one who refused reverse search), a
// Rossi and a Rossini in Milano, accents and apostrophes (D'Amico Niccolò in
// San Donà di Piave), a business with "&" in a bilingual town, and a town
// whose name holds an apostrophe (Reggio nell'Emilia).
std::vector<Entry> FixtureEntries();

// Every entry of the SQLite file at path as one text, in storage order.
std::vector<std::string> EntryRows(const std::string& path);

// A database file of the test's own holding FixtureEntries().
class FixtureDatabase {
public:
    FixtureDatabase();
    const std::string& Path() const { return m_path; }

private:
    rubricon::test::ScopedTempFolder m_folder {false};
    std::string m_path;
};

enum class StoreKind { sqlite, postgres };

// "SQLite" or "PostgreSQL", for test names.
std::string KindName(StoreKind kind);

// A directory of the test's own holding FixtureEntries(): a SQLite file, or a
// fresh database on the process's shared PostgreSQL server.
class FixtureDirectory {
public:
    explicit FixtureDirectory(StoreKind kind);
    const std::string& Location() const { return m_location; }

private:
    std::optional<FixtureDatabase> m_file;
    std::string m_location;
};

struct RawReply {
    unsigned status = 0;
    std::string contentType;
    std::string body;
};

// "GET target HTTP/1.1" with a Host header, the bytes of target as they are.
std::string GetRequest(const std::string& target, bool keepAlive = false);

// Sends each request on one connection to 127.0.0.1:port and reads its reply.
std::vector<RawReply> Exchange(unsigned short port, const std::vector<std::string>& requests);
RawReply Get(unsigned short port, const std::string& target);

// Sends bytes on one connection to 127.0.0.1:port and returns all the service
// sends back until it closes: once it has, it has counted and logged every reply.
std::string SendUntilClosed(unsigned short port, const std::string& bytes);

// The real service on 127.0.0.1 at a port the system picks, on threads of
// its own, each reading the database at location (a file or a URI) through its own store.
class RunningService {
public:
    // Two threads unless told: every connection after the first goes to another thread than the one before.
    // The request log goes to log, standard error unless told.
    explicit RunningService(const std::string& location, const std::string& latestVersion = kVersionText,
                            unsigned threads = 2);
    RunningService(const std::string& location, const ServiceSettings& settings, unsigned threads, std::ostream& log);
    RunningService(const RunningService&) = delete;
    RunningService& operator=(const RunningService&) = delete;
    ~RunningService();

    unsigned short Port() const { return m_service.Port(); }

private:
    ThreadedService m_service;
    std::thread m_thread;
};

// What one run of rubricon-directory's command line printed and returned.
struct Outcome {
    int status;
    std::string out;
    std::string err;
};

Outcome RunDirectory(const std::vector<std::string>& args);

} // namespace rubricon::directory::test
