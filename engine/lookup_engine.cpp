#include "engine/lookup_engine.h"

#include "engine/errors.h"
#include "engine/temp_files.h"
#include "engine/text_rules.h"

#include <utility>

namespace rubricon {

LookupEngine::LookupEngine(WindowPort& window, Hosts hosts) : m_window(window), m_hosts(std::move(hosts)) {}

void LookupEngine::FormCreate()
{
    m_state.UpdateChecked = false;
    DeleteOwnFile(ReplyFilePath());
    m_window.SetStatusPanel(" Pronto");
}

void LookupEngine::FormDestroy()
{
    DeleteOwnFile(ReplyFilePath());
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

void LookupEngine::btnUpdateClick()
{
    AutoUpdate(true);
}

} // namespace rubricon
