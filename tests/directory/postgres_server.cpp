/*
 * Runs throwaway PostgreSQL servers for the tests by calling the installed server programs as
 * child processes. A new server's folder is handed to the user that will run it, filled by initdb
 * or by a backup of another server, and only then started on a free loopback port. Every command
 * goes through Run, which waits for it and throws with the log's text if it fails. Most tests can
 * share one server, made at first use, and take a fresh database each from NewDatabase.
 */
#include "postgres_server.h"

#include "directory/store/pg_connection.h"
#include "loopback.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace rubricon::directory::test {

namespace {

namespace fs = std::filesystem;

const std::string kBinaries = RUBRICON_POSTGRES_BIN;

struct ServerUser {
    uid_t uid;
    gid_t gid;
};

// PostgreSQL refuses to run as root: root hands the folders and the processes to an ordinary user.
std::optional<ServerUser> UserToRunAs()
{
    if (::geteuid() != 0) {
        return std::nullopt;
    }
    // The first of the two that exists is taken. The ids are copied out at once because getpwnam
    // returns storage that later calls may overwrite.
    for (const char* name : {"postgres", "nobody"}) {
        if (const passwd* user = ::getpwnam(name)) {
            return ServerUser {user->pw_uid, user->pw_gid};
        }
    }
    throw std::runtime_error("running as root, but neither user postgres nor nobody exists");
}

// Does nothing unless the tests run as root. It must come before the first command, which runs as
// the other user and has to create the data folder in here.
void HandOver(const std::string& folder)
{
    if (const auto user = UserToRunAs()) {
        if (::chown(folder.c_str(), user->uid, user->gid) != 0) {
            throw std::runtime_error("cannot hand " + folder + " to the server's user");
        }
    }
}

} // namespace

bool PostgresServer::Available()
{
    return fs::exists(kBinaries + "/initdb") && fs::exists(kBinaries + "/pg_ctl") &&
           fs::exists(kBinaries + "/pg_basebackup");
}

std::string PostgresServer::MissingMessage()
{
    return "PostgreSQL 15 server binaries not found in " + kBinaries +
           " (Debian package postgresql-15): the PostgreSQL tests are skipped";
}

PostgresServer::PostgresServer() : m_data(m_folder.File("data")), m_port(rubricon::test::FreeLoopbackPort())
{
    HandOver(m_folder.Path());
    // Trust authentication is what lets Uri() carry no password. The fixed encoding and C locale
    // keep text order the same on every machine.
    Run({kBinaries + "/initdb", "-D", m_data, "-A", "trust", "-U", "postgres", "-E", "UTF8", "--locale=C", "-N"});
    // Must follow initdb, which writes the postgresql.conf that this appends to and refuses a data
    // folder that is not empty.
    Configure();
    Start();
}

PostgresServer::PostgresServer(FromBackup, const PostgresServer& primary)
    : m_data(m_folder.File("data")), m_port(rubricon::test::FreeLoopbackPort())
{
    // The primary must be running. There is no Configure() here, since the backup brings the
    // primary's postgresql.conf along, and -R adds the settings that make this server start as its
    // standby.
    HandOver(m_folder.Path());
    Run({kBinaries + "/pg_basebackup", "-D", m_data, "-h", "127.0.0.1", "-p", std::to_string(primary.Port()), "-U",
         "postgres", "-R", "-X", "stream", "-N", "-c", "fast"});
    Start();
}

std::unique_ptr<PostgresServer> PostgresServer::ReplicaOf(const PostgresServer& primary)
{
    return std::unique_ptr<PostgresServer>(new PostgresServer(FromBackup {}, primary));
}

PostgresServer::~PostgresServer()
{
    if (m_running) {
        try {
            // An immediate stop skips the orderly shutdown, which is fine for data about to be
            // deleted. Nothing may be thrown out of a destructor, hence the catch.
            Run({kBinaries + "/pg_ctl", "-D", m_data, "-m", "immediate", "-w", "stop"});
        } catch (const std::exception&) {
            // The folder goes anyway, and a postmaster whose lock file is gone stops by itself.
        }
    }
}

void PostgresServer::Configure()
{
    // Loopback only, no socket file; durability is of no use to a test and costs time.
    std::ofstream conf(m_data + "/postgresql.conf", std::ios::app);
    // When a setting appears twice in the file the last one counts, so appending overrides
    // initdb's values. The last two lines serve ReplicaOf: a backup with streamed WAL takes two
    // senders, and a running standby takes one.
    conf << "listen_addresses = '127.0.0.1'\n"
            "unix_socket_directories = ''\n"
            "fsync = off\n"
            "synchronous_commit = off\n"
            "full_page_writes = off\n"
            "shared_buffers = 16MB\n"
            "max_connections = 40\n"
            "wal_level = replica\n"
            "max_wal_senders = 4\n";
    if (!conf) {
        throw std::runtime_error("cannot write the server's configuration");
    }
}

void PostgresServer::Start()
{
    // The port is given here and not in the configuration, so that a replica can use its primary's
    // file unchanged. With -w the call returns once the server accepts connections, or fails after
    // 60 seconds.
    Run({kBinaries + "/pg_ctl", "-D", m_data, "-l", m_folder.File("server.log"), "-o", "-p " + std::to_string(m_port),
         "-w", "-t", "60", "start"});
    m_running = true;
}

void PostgresServer::Stop()
{
    // A fast stop drops the clients but shuts down in order, so the data is intact for a later
    // Start() on the same port.
    Run({kBinaries + "/pg_ctl", "-D", m_data, "-m", "fast", "-w", "stop"});
    m_running = false;
}

std::string PostgresServer::Uri(const std::string& database) const
{
    return "postgresql://postgres@127.0.0.1:" + std::to_string(m_port) + "/" + database;
}

std::string PostgresServer::NewDatabase()
{
    const std::string name = "directory_" + std::to_string(++m_databases);
    // Connects to the postgres database because the new one does not exist yet. Names count up:
    // directory_1, then directory_2.
    PgConnection admin(Uri("postgres"), std::chrono::seconds(30));
    // The name is this function's own: no outside text reaches the statement.
    admin.ExecuteScript(("CREATE DATABASE " + name).c_str());
    return Uri(name);
}

void PostgresServer::Run(const std::vector<std::string>& args) const
{
    const std::string log = m_folder.File("commands.log");
    const std::optional<ServerUser> user = UserToRunAs();
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        // The pointers lead into args, which outlives the child's start. execv takes non-const
        // pointers but does not write through them.
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    // Opened before the fork, while still the original user, so the child can write to it after
    // giving up root. Appending keeps the output of earlier commands too, and a failure message
    // shows it all.
    const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (output < 0) {
        throw std::runtime_error("cannot open " + log);
    }
    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls from here to exec.
        if (::dup2(output, 1) < 0 || ::dup2(output, 2) < 0 || ::chdir(m_folder.Path().c_str()) != 0) {
            ::_exit(126);
        }
        // The order matters: once setuid has given up root, the groups can no longer be changed.
        if (user && (::setgroups(0, nullptr) != 0 || ::setgid(user->gid) != 0 || ::setuid(user->uid) != 0)) {
            ::_exit(126);
        }
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(output);
    int status = 0;
    // The test for a failed fork comes first, since waitpid with -1 would wait for any child. The
    // child's own exits with 126 and 127 end up here as failures too.
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::ifstream file(log);
        const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        throw std::runtime_error(args.front() + " failed:\n" + text);
    }
}

namespace {

std::unique_ptr<PostgresServer> shared;

// Stops the shared server when the tests end, while the process is whole.
class SharedServerEnvironment : public ::testing::Environment {
public:
    void TearDown() override { shared.reset(); }
};

// Registered before main runs, for the side effect alone; googletest owns the object and deletes
// it.
[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new SharedServerEnvironment);

} // namespace

PostgresServer& SharedPostgresServer()
{
    // A run that never asks for the server does not pay for one. If its constructor throws, the
    // pointer stays empty and the next call tries again.
    if (!shared) {
        shared = std::make_unique<PostgresServer>();
    }
    return *shared;
}

} // namespace rubricon::directory::test
