#include "engine/lookup_engine.h"

#include "engine/http/http_get.h"
#include "engine/temp_files.h"
#include "engine/text_rules.h"

#include <exception>
#include <optional>
#include <system_error>

namespace rubricon {

bool LookupEngine::FetchPage(const std::string& url, const std::string& path)
{
    // Outside the catch-all below: an error of the check ends the caller's operation.
    if (!m_state.UpdateChecked) {
        CheckForUpdates(false);
    }

    m_window.SetStatusPanel(kStatusSearching);
    const std::string trimmedUrl = TextTrim(url);
    const std::string target = TextTrim(path);

    std::optional<http::ProxyAddress> proxy;
    if (!m_state.ProxyHost.empty() && m_state.ProxyPort > 0) {
        proxy = http::ProxyAddress {m_state.ProxyHost, m_state.ProxyPort};
    }

    // Set here, after the update check's own fetch, so it tells of this one.
    m_lastFetchFailure.reset();
    m_window.RunBlocking([&] {
        // Every failure of the exchange or the write is the result false; the
        // reader that follows reports the missing file, and the cause is kept.
        try {
            // The body goes to a new file that replaces the target only once
            // the whole reply has arrived, so a failure leaves the old file.
            FileReplacement file(target);
            http::Get(trimmedUrl, proxy, [&file](const char* data, std::size_t size) { file.Write(data, size); });
            file.Commit();
        } catch (const http::FetchError& error) {
            m_lastFetchFailure = error.Failure();
        } catch (const std::system_error& error) {
            m_lastFetchFailure = FetchFailure {FetchFailureKind::fileWrite, 0, error.code().message()};
        } catch (const std::exception& error) {
            m_lastFetchFailure = FetchFailure {FetchFailureKind::other, 0, error.what()};
        } catch (...) {
            m_lastFetchFailure = FetchFailure {FetchFailureKind::other, 0, "unknown failure"};
        }
    });
    if (m_lastFetchFailure) {
        m_lastFetchFailure->url = trimmedUrl;
    }
    return !m_lastFetchFailure;
}

} // namespace rubricon
