/*
 * Checks the Italian text built from a fetch failure and a proxy's address, one table row for each
 * situation.
 */
#include "lookup/lookups/proxy_cause.h"

#include <gtest/gtest.h>

namespace rubricon::lookup {
namespace {

TEST(ProxyCause, NamesTheProxyWhenTheFailureIsItsOwn)
{
    struct Case {
        const char* name;
        FetchFailure failure;
        const char* text;
    };
    // The wording turns on who failed. Status 407 is laid on the proxy itself, while 404 belongs
    // to the server behind it and the proxy only follows in parentheses. A timeout cannot be
    // pinned on either side, so it takes the parentheses too.
    const Case cases[] = {
        {"refused", {FetchFailureKind::refused}, "il proxy 10.0.0.1:3128 ha rifiutato la connessione"},
        {"unreachable", {FetchFailureKind::unreachable}, "proxy 10.0.0.1:3128 non raggiungibile"},
        {"unknown name", {FetchFailureKind::hostNotFound}, "nome del proxy 10.0.0.1:3128 sconosciuto"},
        {"its own status", {FetchFailureKind::httpStatus, 407}, "il proxy 10.0.0.1:3128 ha risposto 407"},
        {"a refused tunnel names the proxy once",
         {FetchFailureKind::tunnelRefused, 403, "", "", "sito.test:443"},
         "il proxy 10.0.0.1:3128 ha rifiutato il tunnel verso sito.test:443 (risposta 403)"},
        {"the site's status",
         {FetchFailureKind::httpStatus, 404},
         "il server ha risposto 404 (attraverso il proxy 10.0.0.1:3128)"},
        {"a timeout anywhere on the way",
         {FetchFailureKind::timedOut},
         "tempo scaduto (attraverso il proxy 10.0.0.1:3128)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The address is the same for every row, so the expected texts can spell it out.
        EXPECT_EQ(ProxyCauseText(c.failure, "10.0.0.1:3128"), c.text);
    }
}

} // namespace
} // namespace rubricon::lookup
