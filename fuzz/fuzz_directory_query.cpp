/*
 * Runs arbitrary bytes through the directory service's router, as the query of its pages and as a
 * whole request target, and aborts when a reply breaks a rule. One SQLite store is built on first
 * use and shared by the inputs of a process, while the router and its metrics are made afresh for
 * each input. Since the store carries over, its entry count is taken before the requests and
 * compared after them.
 */
#include "directory/service/request_router.h"
#include "directory/store/sqlite_store.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

rubricon::directory::DirectoryStore& Store()
{
    using namespace rubricon::directory;
    static std::unique_ptr<DirectoryStore> store = [] {
        // mkdtemp replaces the X's in the buffer it is given, so this must be a string that can be
        // written to; afterwards it holds the real name.
        std::string folder = (std::filesystem::temp_directory_path() / "rubricon-fuzz-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr) {
            std::abort();
        }
        auto created = std::make_unique<SqliteStore>(folder + "/directory.sqlite", SqliteDb::Mode::create);
        // The entries bring apostrophes, an ampersand, a slash and two-byte UTF-8 letters, so
        // results that list them carry characters with a meaning in SQL, HTML or URLs.
        const Entry entries[] = {
            {"Rossi", "Mario", "Via Roma", "12", "00184", "Roma", "RM", "Lazio", "06", "1234567", true},
            {"D'Amico", "Niccol\xC3\xB2", "Via dell'Orto", "7", "30027", "San Don\xC3\xA0 di Piave", "VE", "Veneto",
             "0421", "555123", true},
            {"Bianchi & Figli", "", "Piazza Maggiore", "1/A", "42121", "Reggio nell'Emilia", "RE", "Emilia-Romagna",
             "0522", "123456", false},
        };
        for (const auto& entry : entries) {
            created->Put(entry);
        }
        return created;
    }();
    return *store;
}

} // namespace

// Any query string, as a search, a reverse lookup or a whole target: a reply
// with a status, and the directory unchanged.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace rubricon::directory;
    auto& store = Store();
    ServiceMetrics metrics;
    RequestRouter router(store, ServiceSettings("2.0.1.0"), metrics);
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::int64_t before = store.Count();
    for (const std::string& target :
         {"/api/api.php?" + input, "/it/italy/Inverse.aspx?qPhone=" + input, "/cerca/nome?" + input,
          "/cerca/indirizzo?" + input, "/cerca/numero?numero=" + input, "/cerca/nome/voce?" + input, input}) {
        const HttpReply reply = router.Answer(target);
        if (reply.status < 200 || reply.status > 599 || reply.body.empty()) {
            std::abort();
        }
        // Whatever was typed, a public page writes it as text: no element of the input's making.
        if (reply.contentType.starts_with("text/html; charset=utf-8") &&
            reply.body.find("<script") != std::string::npos) {
            std::abort();
        }
    }
    if (store.Count() != before) {
        std::abort();
    }
    return 0;
}
