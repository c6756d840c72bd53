#pragma once

#include "directory/service/service_metrics.h"
#include "directory/store/directory_store.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace rubricon::directory {

// What the log names a target that is none of the service's pages: the path itself might be personal data.
inline constexpr std::string_view kUnknownRoute = "(sconosciuta)";

struct HttpReply {
    unsigned status = 200;
    std::string contentType;
    std::string body;
    // Beside Content-Type; the program's own replies carry none.
    std::vector<std::pair<std::string, std::string>> headers {};
    // The page's path as the log shows it: a constant, never a query string.
    std::string_view route = kUnknownRoute;
};

// What the public pages say that only the publisher knows.
struct ServiceSettings {
    explicit ServiceSettings(std::string version, std::string publisherContact = {})
        : latestVersion(std::move(version)), contact(std::move(publisherContact))
    {
    }

    std::string latestVersion;
    // How to reach the publisher for erasure and for consent to reverse search; empty when not given.
    std::string contact;
};

// The longest request target the service reads, searches apart.
inline constexpr std::size_t kMaxTargetBytes = 2048;
// The most records one directory reply carries.
inline constexpr std::size_t kMaxRecords = 100;
// The longest value, after decoding, that a search field may carry.
inline constexpr std::size_t kMaxValueBytes = 200;
// The most words a search field may hold.
inline constexpr std::size_t kMaxWords = 8;

// The path and query of an origin-form target ("/lastver.txt") or of an
// absolute-form one ("http://host:8631/lastver.txt"), which a client speaking
// through a proxy sends.
std::string_view OriginForm(std::string_view target);

// What the service answers to a GET of target; knows nothing of sockets.
class RequestRouter {
public:
    // Makes store's connection refuse writes for good; metrics may be shared with other routers.
    RequestRouter(DirectoryStore& store, ServiceSettings settings, ServiceMetrics& metrics);

    HttpReply Answer(std::string_view target);

private:
    HttpReply Route(std::string_view path, std::string_view query);
    HttpReply Home();
    // One of the public search pages: its results, one entry (page "/voce") or its card (page "/voce.vcf").
    HttpReply SearchPage(SearchKind kind, std::string_view page, std::string_view query);
    HttpReply Search(std::string_view query);
    HttpReply Inverse(std::string_view query);
    HttpReply Health();
    HttpReply Metrics();

    DirectoryStore& m_store;
    ServiceSettings m_settings;
    ServiceMetrics& m_metrics;
};

} // namespace rubricon::directory
