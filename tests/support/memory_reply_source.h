#pragma once

#include "engine/http/reply_reader.h"

#include <boost/beast/core/flat_buffer.hpp>

#include <cstddef>
#include <string_view>

namespace rubricon::test {

// A reply held in memory and handed over at most pieceSize bytes a read, the
// way a network cuts it; after the last byte the server has closed.
class MemoryReplySource final : public http::ReplySource {
public:
    MemoryReplySource(std::string_view bytes, std::size_t pieceSize);

    void ReadSome(http::ReplyParser& parser, const char* step) override;

    // What the reader left unread.
    std::size_t Unread() const { return m_rest.size() + m_buffer.size(); }

private:
    std::string_view m_rest;
    std::size_t m_pieceSize;
    boost::beast::flat_buffer m_buffer;
};

} // namespace rubricon::test
