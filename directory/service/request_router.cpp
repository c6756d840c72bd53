#include "directory/service/request_router.h"

#include "directory/service/public_pages.h"
#include "directory/service/query_string.h"
#include "directory/service/reverse_pages.h"
#include "directory/service/search_form.h"
#include "directory/service/search_pages.h"
#include "directory/service/service_text.h"
#include "directory/service/vcard.h"
#include "directory/service/web_page.h"
#include "directory/store/search_words.h"
#include "engine/text/cp1252.h"
#include "engine/text/text_rules.h"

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
constexpr const char* kWebPage = "text/html; charset=utf-8";

// Every page the service has, as the log names it.
constexpr std::string_view kRoutes[] = {
    "/",
    "/cerca/numero",
    "/cerca/numero/voce",
    "/cerca/numero/voce.vcf",
    "/cerca/nome",
    "/cerca/nome/voce",
    "/cerca/nome/voce.vcf",
    "/cerca/indirizzo",
    "/cerca/indirizzo/voce",
    "/cerca/indirizzo/voce.vcf",
    "/stile.css",
    "/opensearch.xml",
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

// What every public page carries: no script at all, nothing from other sites, no address of a search
// sent on to the map site, and, where entries show, nothing kept by a cache.
HttpReply PublicPage(unsigned status, std::string body, bool showsEntries)
{
    HttpReply reply {status, kWebPage, std::move(body)};
    reply.headers = {
        {"Content-Security-Policy",
         "default-src 'none'; style-src 'self'; img-src 'self'; form-action 'self'; "
         "frame-ancestors 'none'; base-uri 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
    };
    if (showsEntries) {
        reply.headers.emplace_back("Cache-Control", "no-store");
    }
    return reply;
}

// The search a page's path names, and what follows it ("", "/voce" or "/voce.vcf").
std::optional<std::pair<SearchKind, std::string_view>> SearchPath(std::string_view path)
{
    for (const FormDefinition& form : SearchForms()) {
        if (path.starts_with(form.path)) {
            const std::string_view page = path.substr(std::string_view(form.path).size());
            if (page.empty() || page == "/voce" || page == "/voce.vcf") {
                return std::pair {form.kind, page};
            }
        }
    }
    return std::nullopt;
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
    if (const auto search = SearchPath(path)) {
        return SearchPage(search->first, search->second, query);
    }
    if (path == kStyleSheetPath) {
        HttpReply reply {200, "text/css; charset=utf-8", StyleSheet()};
        reply.headers = {{"X-Content-Type-Options", "nosniff"}, {"Cache-Control", "max-age=86400"}};
        return reply;
    }
    if (path == "/opensearch.xml") {
        HttpReply reply {200, "application/opensearchdescription+xml; charset=utf-8", OpenSearchDescription()};
        reply.headers = {{"X-Content-Type-Options", "nosniff"}};
        return reply;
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
    m_metrics.CountPage(PageKind::home);
    try {
        return PublicPage(200, HomePage({m_store.Count(), m_settings.contact, m_store.IsDemo()}), false);
    } catch (const StoreError&) {
        m_metrics.CountStoreError();
        return PublicPage(503, UnavailablePage(), false);
    }
}

HttpReply RequestRouter::SearchPage(SearchKind kind, std::string_view page, std::string_view query)
{
    const Parameters parameters = DecodeQuery(query);
    const FilledForm form = ReadForm(kind, parameters);
    const PageKind results = kind == SearchKind::reverse ? PageKind::number
                             : kind == SearchKind::name  ? PageKind::name
                                                         : PageKind::address;
    m_metrics.CountPage(page.empty() ? results : page == "/voce" ? PageKind::entry : PageKind::card);
    SearchResult result;
    try {
        if (form.HasErrors()) {
            // An address that a form with errors cannot have made names no entry.
            return page.empty() ? PublicPage(200, ResultPage(form, result, kMaxRecords), true)
                                : PublicPage(404, MissingEntryPage(form), true);
        }
        if (kind == SearchKind::reverse) {
            // As in the program, the reverse lookup finds only who agreed to be found by number.
            if (std::optional<Entry> entry = m_store.FindConsentingByPhone(form.Value("numero"))) {
                result.entries.push_back(std::move(*entry));
            }
        } else if (kind == SearchKind::name) {
            result = m_store.FindByName({form.Value("cognome"), form.Value("nome"), form.Value("dove")}, kMaxRecords);
        } else {
            // An empty house number, blanks too, is every house number of the street.
            const std::string houseNumber = TextTrim(form.Value("civico"));
            result = m_store.FindByAddress(
                {form.Value("dove"), form.Value("indirizzo"), houseNumber.empty() ? 0 : std::stoll(houseNumber)},
                kMaxRecords);
        }
    } catch (const StoreError&) {
        m_metrics.CountStoreError();
        return PublicPage(503, UnavailablePage(), true);
    }
    if (page.empty()) {
        return PublicPage(200, ResultPage(form, result, kMaxRecords), true);
    }
    // An entry is reached only through a search that finds it, never by its number alone.
    const auto key = parameters.find("voce");
    const auto found = std::find_if(result.entries.begin(), result.entries.end(), [&](const Entry& entry) {
        return key != parameters.end() && EntryKey(entry) == key->second;
    });
    if (found == result.entries.end()) {
        return PublicPage(404, MissingEntryPage(form), true);
    }
    if (page == "/voce") {
        return PublicPage(200, EntryPage(form, *found), true);
    }
    HttpReply card = PublicPage(200, EntryVcard(*found), true);
    card.contentType = "text/vcard; charset=utf-8";
    card.headers.emplace_back(
        "Content-Disposition",
        "attachment; filename=\"voce.vcf\"; filename*=UTF-8''" +
            PercentEncode(found->surname + (found->givenName.empty() ? "" : " " + found->givenName)) + ".vcf");
    return card;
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
