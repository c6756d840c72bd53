#include "engine/lookup_engine.h"

#include "engine/errors.h"
#include "engine/platform.h"
#include "engine/temp_files.h"
#include "engine/text_rules.h"

#include <utility>

namespace rubricon {

LookupEngine::LookupEngine(WindowPort& window, Hosts hosts, std::string tempFolder)
    : m_window(window), m_hosts(std::move(hosts)), m_tempFolder(std::move(tempFolder))
{
}

std::string LookupEngine::ReplyFile() const
{
    return ReplyFilePath(m_tempFolder);
}

std::string LookupEngine::UpdateFile() const
{
    return UpdateFilePath(m_tempFolder);
}

void DirectoryList::ThrowFailure() const
{
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void LookupEngine::StartUp()
{
    m_state.UpdateChecked = false;
    DeleteOwnFile(ReplyFile());
    // A run killed in the middle of a fetch leaves its half-written file beside the reply file.
    RemoveLeftoverReplacements(m_tempFolder);
    m_window.SetStatusPanel(kStatusReady);
}

void LookupEngine::ShutDown()
{
    DeleteOwnFile(ReplyFile());
}

void LookupEngine::StoreProxy(const std::string& hostText, const std::string& portText)
{
    // The host is kept even when the port is then refused.
    m_state.ProxyHost = TextTrim(hostText);
    std::int32_t port = 0;
    try {
        port = TextToInt(TextTrim(portText));
    } catch (const Error&) {
        throw Error("Porta del proxy non valida!");
    }
    m_state.ProxyPort = port;
}

} // namespace rubricon
