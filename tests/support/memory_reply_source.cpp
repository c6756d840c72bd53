/*
 * Feeds a reply held in memory to Beast's parser in pieces of limited size, so that parsing across
 * cuts can be tested without a socket. ReadSome wraps the remaining bytes in a PieceStream and has
 * Beast read once through m_buffer. Bytes read but not yet parsed stay in m_buffer for the next
 * call.
 */
#include "memory_reply_source.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <string>

namespace rubricon::test {

namespace {

using error_code = boost::system::error_code;

// The synchronous read stream Beast's reader asks for, over bytes in memory.
class PieceStream {
public:
    PieceStream(std::string_view& rest, std::size_t pieceSize) : m_rest(rest), m_pieceSize(pieceSize) {}

    template <class MutableBuffers>
    std::size_t read_some(const MutableBuffers& buffers, error_code& error)
    {
        // Reported like a closed connection, which lets Beast finish a body that runs until the
        // close.
        if (m_rest.empty()) {
            error = boost::asio::error::eof;
            return 0;
        }
        error = {};
        // Copies the least of Beast's room, the bytes left and the piece size: 10 bytes in pieces
        // of 4 arrive as 4, 4 and 2.
        const std::size_t copied =
            boost::asio::buffer_copy(buffers, boost::asio::buffer(m_rest.data(), std::min(m_rest.size(), m_pieceSize)));
        m_rest.remove_prefix(copied);
        return copied;
    }

    // Beast requires the throwing form of a synchronous stream as well.
    template <class MutableBuffers>
    std::size_t read_some(const MutableBuffers& buffers)
    {
        error_code error;
        const std::size_t copied = read_some(buffers, error);
        if (error) {
            throw boost::system::system_error(error);
        }
        return copied;
    }

private:
    // A reference, so what one stream consumes is gone for the stream of the next ReadSome.
    std::string_view& m_rest;
    std::size_t m_pieceSize;
};

} // namespace

// A piece size of 0 becomes 1, since empty reads would make no progress. The bytes are viewed, not
// copied, and must outlive this object.
MemoryReplySource::MemoryReplySource(std::string_view bytes, std::size_t pieceSize)
    : m_rest(bytes), m_pieceSize(std::max<std::size_t>(pieceSize, 1))
{
}

void MemoryReplySource::ReadSome(http::ReplyParser& parser, const char* step)
{
    PieceStream stream(m_rest, m_pieceSize);
    error_code error;
    boost::beast::http::read_some(stream, m_buffer, parser, error);
    // need_buffer only says that body bytes wait for a piece to go into.
    if (error && error != boost::beast::http::error::need_buffer) {
        throw http::StepError(step, error);
    }
}

} // namespace rubricon::test
