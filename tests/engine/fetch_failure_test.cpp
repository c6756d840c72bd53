/*
 * Checks how a failed fetch is classified, worded and remembered. The first two tests are pure
 * tables: one turns a step name and an error code into a FetchError and reads its kind, the other
 * turns a FetchFailure into the Italian text shown for it. The fixture tests then run whole
 * fetches against a scripted loopback server and read the engine's LastFetchFailure after each.
 * Scripted replies are used up in the order they were added, so each Add must match the request
 * the engine makes next.
 */
#include "engine/build_config.h"
#include "engine/http/fetch_failure.h"
#include "engine/http/reply_reader.h"
#include "engine/platform/temp_files.h"
#include "engine/text/errors.h"
#include "fetch_fixture.h"
#include "loopback.h"

#include <boost/asio/error.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>

#include <gtest/gtest.h>

#include <string>

namespace rubricon {
namespace {

namespace net = boost::asio;
namespace bhttp = boost::beast::http;

TEST(FetchFailure, EachStepErrorHasItsCause)
{
    struct Case {
        const char* step;
        boost::system::error_code error;
        FetchFailureKind kind;
    };
    // No code here changes its kind with the step: beast's timeout is timedOut both in connect and
    // in read header. A timeout can also show as operation_aborted, as the resolve row expects. A
    // connection that ends early comes as several codes, from eof and end_of_stream to
    // partial_message and stream_truncated, and all of them must come out as closed.
    const Case cases[] = {
        {"resolve", net::error::host_not_found, FetchFailureKind::hostNotFound},
        {"resolve", net::error::host_not_found_try_again, FetchFailureKind::hostNotFound},
        {"resolve", net::error::operation_aborted, FetchFailureKind::timedOut},
        {"connect", net::error::connection_refused, FetchFailureKind::refused},
        {"connect", boost::beast::error::timeout, FetchFailureKind::timedOut},
        {"connect", net::error::network_unreachable, FetchFailureKind::unreachable},
        {"connect", net::error::host_unreachable, FetchFailureKind::unreachable},
        {"send", net::error::connection_reset, FetchFailureKind::closed},
        {"send", net::error::broken_pipe, FetchFailureKind::closed},
        {"read header", boost::beast::error::timeout, FetchFailureKind::timedOut},
        {"read header", bhttp::error::end_of_stream, FetchFailureKind::closed},
        {"read header", net::error::eof, FetchFailureKind::closed},
        {"read header", bhttp::error::bad_version, FetchFailureKind::badReply},
        {"read header", bhttp::error::bad_status, FetchFailureKind::badReply},
        {"read header", bhttp::error::header_limit, FetchFailureKind::tooLarge},
        {"read body", bhttp::error::partial_message, FetchFailureKind::closed},
        {"read body", net::ssl::error::stream_truncated, FetchFailureKind::closed},
        {"read body", bhttp::error::body_limit, FetchFailureKind::tooLarge},
        {"read body", bhttp::error::bad_chunk, FetchFailureKind::badReply},
        {"connect", net::error::access_denied, FetchFailureKind::other},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step) + ": " + c.error.message());
        const http::FetchError error = http::StepError(c.step, c.error);
        EXPECT_EQ(error.Failure().kind, c.kind);
        // The expected text is built from the error's own message, since the system's wording may
        // differ between platforms. Only the "step: message" shape is fixed here.
        EXPECT_EQ(error.Failure().technical, std::string(c.step) + ": " + c.error.message());
        EXPECT_STREQ(error.what(), error.Failure().technical.c_str());
    }
}

TEST(FetchFailure, TheCauseInItalian)
{
    struct Case {
        FetchFailure failure;
        std::string text;
    };
    // The status number matters only to httpStatus, where 404 gives "il server ha risposto 404";
    // the other rows pass 0. The technical text reaches the reader only for fileWrite, in
    // brackets, and for other, after "errore: ". The remaining kinds have a fixed sentence and
    // drop it.
    const Case cases[] = {
        {{FetchFailureKind::refused, 0, "connect: Connection refused"}, "connessione rifiutata"},
        {{FetchFailureKind::timedOut, 0, "the exchange took too long"}, "tempo scaduto"},
        {{FetchFailureKind::httpStatus, 404, "reply status 404"}, "il server ha risposto 404"},
        {{FetchFailureKind::httpStatus, 503, "reply status 503"}, "il server ha risposto 503"},
        {{FetchFailureKind::hostNotFound, 0, "resolve: Host not found"}, "nome del server sconosciuto"},
        {{FetchFailureKind::closed, 0, "read header: end of stream"}, "il server ha chiuso la connessione"},
        {{FetchFailureKind::fileWrite, 0, "No such file or directory"},
         "impossibile scrivere il file temporaneo (No such file or directory)"},
        {{FetchFailureKind::insecureRedirect, 0, "redirect from https to http"},
         "reindirizzamento da https a http rifiutato"},
        {{FetchFailureKind::unsupportedScheme, 0, "scheme not supported: ftp"},
         "solo gli indirizzi http e https sono supportati"},
        {{FetchFailureKind::other, 0, "connect: Permission denied"}, "errore: connect: Permission denied"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(FetchFailureText(c.failure), c.text);
    }
}

class LastFetchFailure : public test::FetchFixture {};

TEST_F(LastFetchFailure, KeptUntilTheNextFetchAndClearedBySuccess)
{
    // Marks the update check as done, so that the first scripted reply answers /a and not the
    // check's own request.
    engine.State().UpdateChecked = true;
    EXPECT_FALSE(engine.LastFetchFailure());

    server.Add(test::Reply(404));
    EXPECT_FALSE(engine.FetchPage(UrlOf("/a"), ReplyFilePath(temp.Path())));
    // ASSERT and not EXPECT, because the next lines dereference the result: the test has to stop
    // here if no failure was kept.
    ASSERT_TRUE(engine.LastFetchFailure());
    EXPECT_EQ(engine.LastFetchFailure()->kind, FetchFailureKind::httpStatus);
    EXPECT_EQ(engine.LastFetchFailure()->status, 404u);

    server.Add(test::Reply(200, "ok"));
    EXPECT_TRUE(engine.FetchPage(UrlOf("/b"), ReplyFilePath(temp.Path())));
    // A success must empty what the 404 left, or a caller would report an old failure after a good
    // fetch.
    EXPECT_FALSE(engine.LastFetchFailure());

    // Nothing listens on the free port, so the connection is refused before any request is sent
    // and no reply is scripted for it.
    const std::string refused = "http://127.0.0.1:" + std::to_string(test::FreeLoopbackPort()) + "/c";
    EXPECT_FALSE(engine.FetchPage(refused, ReplyFilePath(temp.Path())));
    ASSERT_TRUE(engine.LastFetchFailure());
    EXPECT_EQ(engine.LastFetchFailure()->kind, FetchFailureKind::refused);

    // Ten bytes are promised and the five of "short" arrive, so the end of the connection counts
    // as closed although the status was 200.
    server.Add(test::RawReply("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nshort"));
    EXPECT_FALSE(engine.FetchPage(UrlOf("/d"), ReplyFilePath(temp.Path())));
    ASSERT_TRUE(engine.LastFetchFailure());
    EXPECT_EQ(engine.LastFetchFailure()->kind, FetchFailureKind::closed);

    server.Add(test::Reply(200, "ok"));
    EXPECT_FALSE(engine.FetchPage(UrlOf("/e"), temp.File("missing/file")));
    ASSERT_TRUE(engine.LastFetchFailure());
    EXPECT_EQ(engine.LastFetchFailure()->kind, FetchFailureKind::fileWrite);
    // A file error has no exchange step, so the technical text is the system's message alone,
    // without a "step: " prefix.
    EXPECT_EQ(engine.LastFetchFailure()->technical, "No such file or directory");
}

// When the update check's fetch fails, the search ends there: its cause is the one kept.
TEST_F(LastFetchFailure, AFailedUpdateCheckLeavesItsOwnCause)
{
    // UpdateChecked is left unset here, so this single reply goes to the update check. The search
    // sends no request of its own after it.
    server.Add(test::Reply(503));
    EXPECT_THROW(engine.NameSearch("Rossi", "", "Roma").ThrowFailure(), Error);
    ASSERT_TRUE(engine.LastFetchFailure());
    EXPECT_EQ(engine.LastFetchFailure()->status, 503u);

    // A check that succeeds is not the last fetch: the search's own is.
    engine.State().UpdateChecked = false;
    // The first check counted as done although it failed, which is why the flag was put back. The
    // order matters: the version text answers the check, the 500 answers the search.
    server.Add(test::Reply(200, kVersionText));
    server.Add(test::Reply(500));
    EXPECT_THROW(engine.NameSearch("Rossi", "", "Roma").ThrowFailure(), Error);
    ASSERT_TRUE(engine.LastFetchFailure());
    EXPECT_EQ(engine.LastFetchFailure()->status, 500u);
}

} // namespace
} // namespace rubricon
