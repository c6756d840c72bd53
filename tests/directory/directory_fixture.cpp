/*
 * Gives the directory tests their data and their ways in: eight fixed entries written to a SQLite
 * file or a PostgreSQL database, a real service on a loopback port, blocking HTTP clients and a
 * captured command-line run. A test builds a database first, hands its path or location to
 * RunningService, then calls the clients with the service's port. The database object has to
 * outlive the service, because its temporary folder holds the file being read.
 */
#include "directory_fixture.h"

#include "postgres_server.h"

#include "directory/store/open_store.h"
#include "directory_cli/command_line.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <iostream>
#include <sstream>

namespace rubricon::directory::test {

namespace asio = boost::asio;
namespace http = boost::beast::http;

std::vector<Entry> FixtureEntries()
{
    // Fields are filled by position, from surname to the consent to reverse search, and the text
    // is UTF-8. The region with "S\xC3\xBC" is split into two literals because a hex escape takes
    // every hex digit that follows and would swallow the d of "dtirol".
    return {
        {"Rossi", "Mario", "Via Roma", "12", "00184", "Roma", "RM", "Lazio", "06", "1234567", true},
        {"Rossi", "Anna Maria", "Via Roma", "14", "00184", "Roma", "RM", "Lazio", "06", "7654321", false},
        {"Rossi", "Mario", "Via Torino", "5", "20123", "Milano", "MI", "Lombardia", "02", "1112223", true},
        {"Rossini", "Gioachino", "Via Garibaldi", "3/A", "20121", "Milano", "MI", "Lombardia", "02", "9988776", true},
        {"D'Amico", "Niccol\xC3\xB2", "Via dell'Orto", "7", "30027", "San Don\xC3\xA0 di Piave", "VE", "Veneto", "0421",
         "555123", true},
        {"De Luca", "Lucia", "Piazza Maggiore", "1", "42121", "Reggio nell'Emilia", "RE", "Emilia-Romagna", "0522",
         "123456", true},
        {"Pasticceria Aurora", "", "Via delle Rose", "12", "40121", "Bologna", "BO", "Emilia-Romagna", "051", "2345678",
         true},
        {"Caff\xC3\xA8 Nero & C.", "", "Piazza Walther", "2", "39100", "Bolzano/Bozen", "BZ",
         "Trentino-Alto Adige/S\xC3\xBC"
         "dtirol",
         "0471", "112233", true},
    };
}

std::vector<std::string> EntryRows(const std::string& path)
{
    SqliteDb db(path, SqliteDb::Mode::existing);
    // Joins the columns into one text per entry so that whole directories compare with ==, and a
    // changed consent shows as a changed last character.
    Statement rows(db,
                   "SELECT surname || '|' || given_name || '|' || street || '|' || house_number || '|' || "
                   "cap || '|' || town || '|' || province || '|' || region || '|' || prefix || '|' || "
                   "number || '|' || reverse_consent FROM entries ORDER BY id");
    std::vector<std::string> all;
    while (rows.Step()) {
        all.push_back(rows.Text(0));
    }
    return all;
}

// m_path is computed from m_folder, so the folder must stay declared before it in the class.
FixtureDatabase::FixtureDatabase() : m_path(m_folder.File("directory.sqlite"))
{
    SqliteStore store(m_path, SqliteDb::Mode::create);
    const std::unique_ptr<WriteBatch> batch = store.BeginWrites();
    for (const Entry& entry : FixtureEntries()) {
        store.Put(entry);
    }
    batch->Commit();
}

std::string KindName(StoreKind kind)
{
    return kind == StoreKind::sqlite ? "SQLite" : "PostgreSQL";
}

FixtureDirectory::FixtureDirectory(StoreKind kind)
{
    if (kind == StoreKind::sqlite) {
        // m_file keeps the temporary folder alive as long as this object. For PostgreSQL it stays
        // empty and m_location is all there is.
        m_location = m_file.emplace().Path();
        return;
    }
    m_location = SharedPostgresServer().NewDatabase();
    const std::unique_ptr<DirectoryStore> store = OpenStore(m_location, StoreMode::create);
    const std::unique_ptr<WriteBatch> batch = store->BeginWrites();
    for (const Entry& entry : FixtureEntries()) {
        store->Put(entry);
    }
    batch->Commit();
}

std::string GetRequest(const std::string& target, bool keepAlive)
{
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: " + (keepAlive ? "Keep-Alive" : "close") +
           "\r\n\r\n";
}

std::vector<RawReply> Exchange(unsigned short port, const std::vector<std::string>& requests)
{
    asio::io_context context;
    asio::ip::tcp::socket socket(context);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    // One buffer serves all replies, since a read may already take in the start of the next one.
    // The parser is new for each reply because it handles a single message.
    boost::beast::flat_buffer buffer;
    std::vector<RawReply> replies;
    for (const std::string& request : requests) {
        asio::write(socket, asio::buffer(request));
        http::response_parser<http::string_body> parser;
        // Lifts Beast's default limit on body size, so a long reply is read whole instead of
        // failing.
        parser.body_limit(boost::none);
        http::read(socket, buffer, parser);
        const auto& reply = parser.get();
        replies.push_back({reply.result_int(), std::string(reply[http::field::content_type]), reply.body()});
    }
    return replies;
}

RawReply Get(unsigned short port, const std::string& target)
{
    return Exchange(port, {GetRequest(target)}).front();
}

std::string SendUntilClosed(unsigned short port, const std::string& bytes)
{
    asio::io_context context;
    asio::ip::tcp::socket socket(context);
    socket.connect({asio::ip::make_address("127.0.0.1"), port});
    asio::write(socket, asio::buffer(bytes));
    std::string received;
    boost::system::error_code error;
    // Reads until the peer closes, so the bytes sent must lead the service to close, for example
    // by a last request with "Connection: close". An ending other than an orderly close throws.
    asio::read(socket, asio::dynamic_buffer(received), error);
    if (error != asio::error::eof) {
        throw std::runtime_error("the connection ended with " + error.message());
    }
    return received;
}

RunningService::RunningService(const std::string& location, const std::string& latestVersion, unsigned threads)
    : RunningService(location, ServiceSettings(latestVersion), threads, std::cerr)
{
}

RunningService::RunningService(const std::string& location, const ServiceSettings& settings, unsigned threads,
                               std::ostream& log)
    : m_service(location, settings, {asio::ip::make_address("127.0.0.1"), 0}, threads, log),
      m_thread([this] { m_service.Run(); })
{
}

RunningService::~RunningService()
{
    m_service.Stop();
    // Waits for Run to return after Stop; destroying a thread that is still joinable would end the
    // whole process.
    m_thread.join();
}

Outcome RunDirectory(const std::vector<std::string>& args)
{
    std::ostringstream out;
    std::ostringstream err;
    const int status = RunCommandLine(args, out, err);
    return {status, out.str(), err.str()};
}

} // namespace rubricon::directory::test
