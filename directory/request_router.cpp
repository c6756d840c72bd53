/*
 * Turns the target of a request into a reply. Answer cuts the target at its first question mark,
 * matches the path exactly and passes the query to a search or a page. The helpers that read
 * parameters throw BadRequest for bad input, and Answer alone turns that into a reply. Store
 * failures are caught earlier, in Search and Inverse, because each reports them in its own way.
 */
#include "directory/request_router.h"

#include "directory/query_string.h"
#include "directory/reverse_pages.h"
#include "directory/search_words.h"
#include "directory/service_text.h"
#include "engine/cp1252.h"

#include <cctype>
#include <map>
#include <utility>

namespace rubricon::directory {

namespace {

// Both types promise Windows-1252, so text with accents must be converted before it becomes a
// body; the literals used here are plain ASCII.
constexpr const char* kPlainText = "text/plain; charset=windows-1252";
constexpr const char* kHtml = "text/html; charset=windows-1252";

using Parameters = std::map<std::string, std::string>;

// A parameter as the user typed it: the client sends Windows-1252 bytes.
std::string TypedText(const Parameters& parameters, const std::string& key)
{
    const auto found = parameters.find(key);
    if (found == parameters.end()) {
        return {};
    }
    std::string text = Cp1252ToUtf8(found->second);
    // The words are counted on the converted text, and a field with too many is refused before the
    // store is asked.
    if (QueryWords(text).size() > kMaxWords) {
        throw BadRequest(400, "Richiesta non valida: troppe parole nel campo " + key);
    }
    return text;
}

// A missing or empty number gives 0. One leading minus is allowed, so "-12" gives -12, while "-",
// "+5" and "12a" are refused. At most nine digits pass, so stoll cannot overflow.
std::int64_t HouseNumber(const Parameters& parameters)
{
    const auto found = parameters.find("nc");
    if (found == parameters.end() || found->second.empty()) {
        return 0;
    }
    const std::string& text = found->second;
    const std::size_t digitsFrom = text[0] == '-' ? 1 : 0;
    const bool valid = text.size() > digitsFrom && text.size() - digitsFrom <= 9 &&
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
    if (target.size() > kMaxTargetBytes) {
        return {414, kPlainText, "Richiesta non valida: indirizzo troppo lungo"};
    }
    const std::size_t mark = target.find('?');
    const std::string_view path = target.substr(0, mark);
    // The test for npos is needed: npos + 1 wraps to 0, and a target without a question mark would
    // become its own query.
    const std::string_view query = mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1);
    try {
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
    // The value is compared as text, so "01" is refused just as a missing one is.
    if (kind == parameters.end() || (kind->second != "1" && kind->second != "2")) {
        throw BadRequest(400, "Richiesta non valida: tipo di ricerca sconosciuto");
    }
    try {
        SearchResult result;
        if (kind->second == "1") {
            result = m_store.FindByName(
                {TypedText(parameters, "cognome"), TypedText(parameters, "nome"), TypedText(parameters, "dove")},
                kMaxRecords);
        } else {
            result = m_store.FindByAddress(
                {TypedText(parameters, "dove"), TypedText(parameters, "indirizzo"), HouseNumber(parameters)},
                kMaxRecords);
        }
        return {200, kPlainText, DirectoryReply(result, kMaxRecords)};
    } catch (const StoreError&) {
        // The program shows this reply as "service unavailable, try later".
        return {200, kPlainText, "OOO"};
    }
}

HttpReply RequestRouter::Inverse(std::string_view query)
{
    const Parameters parameters = DecodeQuery(query);
    const auto phone = parameters.find("qPhone");
    try {
        // Without qPhone the store is not asked and the page is made from no entry; an empty
        // qPhone is still looked up. A store failure shows in the status here, unlike in Search.
        return {200, kHtml, InversePage(phone == parameters.end() ? std::nullopt
                                                                  : m_store.FindConsentingByPhone(phone->second))};
    } catch (const StoreError&) {
        return {503, kPlainText, "Servizio non disponibile"};
    }
}

} // namespace rubricon::directory
