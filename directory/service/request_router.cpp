#include "directory/service/request_router.h"

#include "directory/service/query_string.h"
#include "directory/service/reverse_pages.h"
#include "directory/service/service_text.h"
#include "directory/store/search_words.h"
#include "engine/cp1252.h"

#include <cctype>
#include <map>
#include <utility>

namespace rubricon::directory {

namespace {

constexpr const char* kPlainText = "text/plain; charset=windows-1252";
constexpr const char* kHtml = "text/html; charset=windows-1252";

using Parameters = std::map<std::string, std::string>;

// A value the program can send but the service does not search for; the
// message goes back as the reply's one record, so the user reads why.
class RefusedValue : public Error {
public:
    using Error::Error;
};

// A parameter as the user typed it: the client sends Windows-1252 bytes.
// label names the field as the main window does.
std::string TypedText(const Parameters& parameters, const std::string& key, const std::string& label)
{
    const auto found = parameters.find(key);
    if (found == parameters.end()) {
        return {};
    }
    if (found->second.size() > kMaxValueBytes) {
        throw RefusedValue("Il campo " + label + " \xC3\xA8 troppo lungo: sono ammessi al massimo " +
                           std::to_string(kMaxValueBytes) + " caratteri.");
    }
    std::string text = Cp1252ToUtf8(found->second);
    if (QueryWords(text).size() > kMaxWords) {
        throw RefusedValue("Il campo " + label + " contiene troppe parole: ne sono ammesse al massimo " +
                           std::to_string(kMaxWords) + ".");
    }
    return text;
}

std::int64_t HouseNumber(const Parameters& parameters)
{
    const auto found = parameters.find("nc");
    if (found == parameters.end() || found->second.empty()) {
        return 0;
    }
    const std::string& text = found->second;
    const std::size_t digitsFrom = text[0] == '-' ? 1 : 0;
    // Ten digits hold every house number the program can send.
    const bool valid = text.size() > digitsFrom && text.size() - digitsFrom <= 10 &&
                       text.find_first_not_of("0123456789", digitsFrom) == std::string::npos;
    if (!valid) {
        throw BadRequest(400, "Richiesta non valida: il numero civico deve essere un numero intero");
    }
    return std::stoll(text);
}

HttpReply Refusal(const BadRequest& refusal)
{
    return {static_cast<unsigned>(refusal.Status()), kPlainText, ToCp1252(refusal.what())};
}

} // namespace

RequestRouter::RequestRouter(DirectoryStore& store, std::string latestVersion)
    : m_store(store), m_latestVersion(std::move(latestVersion))
{
    // Every request the service answers is a search, so no request can change the directory.
    m_store.RefuseWrites();
}

HttpReply RequestRouter::Answer(std::string_view target)
{
    const std::size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    const std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    // A search carries what the user typed, of any length: its fields say what is too long.
    if (target.size() > kMaxTargetBytes && path != "/api/api.php") {
        return {414, kPlainText, "Richiesta non valida: indirizzo troppo lungo"};
    }
    try {
        if (path == "/") {
            return Home();
        }
        if (path == "/api/api.php") {
            return Search(query);
        }
        if (path == "/it/italy/Inverse.aspx") {
            return Inverse(query);
        }
        if (path == "/it/italy/map.aspx") {
            return {200, kHtml, MapPage(DecodeQuery(query))};
        }
        if (path == "/lastver.txt") {
            return {200, kPlainText, m_latestVersion};
        }
        if (path == "/downloads.php") {
            return {200, kHtml, DownloadsPage(m_latestVersion)};
        }
        if (path == "/donazioni.php") {
            return {200, kHtml, DonationsPage()};
        }
        return {404, kPlainText, "Pagina non trovata"};
    } catch (const BadRequest& refusal) {
        return Refusal(refusal);
    }
}

HttpReply RequestRouter::Search(std::string_view query)
{
    const Parameters parameters = DecodeQuery(query);
    const auto kind = parameters.find("s");
    if (kind == parameters.end() || (kind->second != "1" && kind->second != "2")) {
        throw BadRequest(400, "Richiesta non valida: tipo di ricerca sconosciuto");
    }
    try {
        SearchResult result;
        if (kind->second == "1") {
            result = m_store.FindByName({TypedText(parameters, "cognome", "Cognome"),
                                         TypedText(parameters, "nome", "Nome"),
                                         TypedText(parameters, "dove", "Citt\xC3\xA0, regione o sigla provincia")},
                                        kMaxRecords);
        } else {
            result = m_store.FindByAddress({TypedText(parameters, "dove", "Localit\xC3\xA0"),
                                            TypedText(parameters, "indirizzo", "Indirizzo"), HouseNumber(parameters)},
                                           kMaxRecords);
        }
        return {200, kPlainText, DirectoryReply(result, kMaxRecords)};
    } catch (const RefusedValue& refusal) {
        // The result list shows a reply as it came: one record, the reason.
        return {200, kPlainText, ToCp1252(refusal.what())};
    } catch (const StoreError&) {
        // The program shows this reply as "service unavailable, try later".
        return {200, kPlainText, "OOO"};
    }
}

HttpReply RequestRouter::Home()
{
    try {
        return {200, kHtml, HomePage(m_store.Count())};
    } catch (const StoreError&) {
        return {503, kPlainText, "Servizio non disponibile"};
    }
}

HttpReply RequestRouter::Inverse(std::string_view query)
{
    const Parameters parameters = DecodeQuery(query);
    const auto phone = parameters.find("qPhone");
    try {
        return {200, kHtml, InversePage(phone == parameters.end() ? std::nullopt
                                                                  : m_store.FindConsentingByPhone(phone->second))};
    } catch (const StoreError&) {
        return {503, kPlainText, "Servizio non disponibile"};
    }
}

} // namespace rubricon::directory
