#pragma once

#include "scoped_temp_folder.h"

#include <memory>
#include <string>
#include <vector>

namespace rubricon::directory::test {

// A PostgreSQL 15 server of the test's own: a data folder made by initdb in a
// temporary folder, listening on 127.0.0.1 at a free port only. When the tests
// run as root the server runs as the unprivileged "postgres" user (else "nobody").
class PostgresServer {
public:
    // False when the server binaries are not installed.
    static bool Available();
    // Why PostgreSQL tests are skipped here.
    static std::string MissingMessage();

    // initdb, then start.
    PostgresServer();
    // A streaming replica of primary (pg_basebackup -R), started.
    static std::unique_ptr<PostgresServer> ReplicaOf(const PostgresServer& primary);
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;
    ~PostgresServer();

    // Returns once the server accepts connections (or has stopped).
    void Start();
    void Stop();

    int Port() const { return m_port; }
    std::string Uri(const std::string& database) const;
    // A new, empty database of its own; returns its URI.
    std::string NewDatabase();

private:
    struct FromBackup {};
    PostgresServer(FromBackup, const PostgresServer& primary);

    void Configure();
    void Run(const std::vector<std::string>& args) const;

    rubricon::test::ScopedTempFolder m_folder {false};
    std::string m_data;
    int m_port = 0;
    bool m_running = false;
    int m_databases = 0;
};

// The one server the tests of this process share: started when first asked
// for, stopped when the tests end.
PostgresServer& SharedPostgresServer();

} // namespace rubricon::directory::test
