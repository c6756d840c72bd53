#pragma once

#include "directory/store/directory_store.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace rubricon::directory {

struct HttpReply {
    unsigned status = 200;
    std::string contentType;
    std::string body;
};

// The longest request target the service reads, searches apart.
inline constexpr std::size_t kMaxTargetBytes = 2048;
// The most records one directory reply carries.
inline constexpr std::size_t kMaxRecords = 100;
// The longest value, after decoding, that a search field may carry.
inline constexpr std::size_t kMaxValueBytes = 200;
// The most words a search field may hold.
inline constexpr std::size_t kMaxWords = 8;

// What the service answers to a GET of target; knows nothing of sockets.
class RequestRouter {
public:
    // Makes store's connection refuse writes for good.
    RequestRouter(DirectoryStore& store, std::string latestVersion);

    HttpReply Answer(std::string_view target);

private:
    HttpReply Home();
    HttpReply Search(std::string_view query);
    HttpReply Inverse(std::string_view query);

    DirectoryStore& m_store;
    std::string m_latestVersion;
};

} // namespace rubricon::directory
