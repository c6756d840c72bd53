#include "directory/service/request_router.h"

#include "directory/service/public_pages.h"
#include "directory/service/query_string.h"
#include "directory/service/reverse_pages.h"
#include "directory/service/service_text.h"
#include "directory/store/search_words.h"
#include "engine/text/cp1252.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

namespace rubricon::directory {

namespace {

constexpr const char* kPlainText = "text/plain; charset=windows-1252";
constexpr const char* kHtml = "text/html; charset=windows-1252";
constexpr const char* kUnavailable = "Servizio non disponibile";

// Every page the service has, as the log names it.
constexpr std::string_view kRoutes[] = {
    "/",
    "/api/api.php",
    "/it/italy/Inverse.aspx",
    "/it/italy/map.aspx",
    "/lastver.txt",
    "/downloads.php",
    "/donazioni.php",
    "/robots.txt",
    "/health",
    "/metrics",
};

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

std::string_view OriginForm(std::string_view target)
{
    const std::size_t schemeEnd = target.find("://");
    if (target.starts_with('/') || schemeEnd == std::string_view::npos) {
        return target;
    }
    std::string scheme(target.substr(0, schemeEnd));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (scheme != "http" && scheme != "https") {
        return target;
    }
    // The authority ends where the path begins; without a path the target is the root.
    const std::size_t pathStart = target.find('/', schemeEnd + 3);
    return pathStart == std::string_view::npos ? std::string_view("/") : target.substr(pathStart);
}

RequestRouter::RequestRouter(DirectoryStore& store, ServiceSettings settings, ServiceMetrics& metrics)
    : m_store(store), m_settings(std::move(settings)), m_metrics(metrics)
{
    // Every request the service answers is a search, so no request can change the directory.
    m_store.RefuseWrites();
}

HttpReply RequestRouter::Answer(std::string_view target)
{
    target = OriginForm(target);
    const std::size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    const std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    HttpReply reply;
    // A search carries what the user typed, of any length: its fields say what is too long.
    if (target.size() > kMaxTargetBytes && path != "/api/api.php") {
        reply = {414, kPlainText, "Richiesta non valida: indirizzo troppo lungo"};
    } else {
        try {
            reply = Route(path, query);
        } catch (const BadRequest& refusal) {
            reply = Refusal(refusal);
        }
    }
    const auto known = std::find(std::begin(kRoutes), std::end(kRoutes), path);
    reply.route = known == std::end(kRoutes) ? kUnknownRoute : *known;
    return reply;
}

HttpReply RequestRouter::Route(std::string_view path, std::string_view query)
{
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
        return {200, kPlainText, m_settings.latestVersion};
    }
    if (path == "/downloads.php") {
        return {200, kHtml, DownloadsPage(m_settings.latestVersion)};
    }
    if (path == "/donazioni.php") {
        return {200, kHtml, DonationsPage(m_settings.contact)};
    }
    if (path == "/robots.txt") {
        return {200, kPlainText, RobotsText()};
    }
    if (path == "/health") {
        return Health();
    }
    if (path == "/metrics") {
        return Metrics();
    }
    return {404, kPlainText, "Pagina non trovata"};
}

HttpReply RequestRouter::Search(std::string_view query)
{
    const Parameters parameters = DecodeQuery(query);
    const auto kind = parameters.find("s");
    if (kind == parameters.end() || (kind->second != "1" && kind->second != "2")) {
        throw BadRequest(400, "Richiesta non valida: tipo di ricerca sconosciuto");
    }
    m_metrics.CountSearch(kind->second == "1" ? SearchKind::name : SearchKind::address);
    try {
        SearchResult result;
        if (kind->second == "1") {
            result =
                m_store.FindByName({TypedText(parameters, "cognome", "Cognome"), TypedText(parameters, "nome", "Nome"),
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
        m_metrics.CountStoreError();
        // The program shows this reply as "service unavailable, try later".
        return {200, kPlainText, "OOO"};
    }
}

HttpReply RequestRouter::Home()
{
    try {
        return {200, kHtml, HomePage(m_store.Count(), m_settings.contact, m_store.IsDemo())};
    } catch (const StoreError&) {
        m_metrics.CountStoreError();
        return {503, kPlainText, kUnavailable};
    }
}

HttpReply RequestRouter::Inverse(std::string_view query)
{
    m_metrics.CountSearch(SearchKind::reverse);
    const Parameters parameters = DecodeQuery(query);
    const auto phone = parameters.find("qPhone");
    try {
        return {200, kHtml,
                InversePage(phone == parameters.end() ? std::nullopt : m_store.FindConsentingByPhone(phone->second))};
    } catch (const StoreError&) {
        m_metrics.CountStoreError();
        return {503, kPlainText, kUnavailable};
    }
}

HttpReply RequestRouter::Health()
{
    // Counting the entries takes one query: the store answers, or it is not there.
    try {
        m_store.Count();
        return {200, kPlainText, "OK"};
    } catch (const StoreError&) {
        m_metrics.CountStoreError();
        return {503, kPlainText, kUnavailable};
    }
}

HttpReply RequestRouter::Metrics()
{
    std::optional<std::int64_t> entries;
    try {
        entries = m_store.Count();
    } catch (const StoreError&) {
        // The counters still tell what happened; the missing gauge and the error say the store is away.
        m_metrics.CountStoreError();
    }
    return {200, "text/plain; version=0.0.4; charset=utf-8", m_metrics.Exposition(entries)};
}

} // namespace rubricon::directory
