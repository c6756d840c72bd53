#include "engine/lookup_engine.h"

#include "engine/errors.h"
#include "engine/platform.h"
#include "engine/temp_files.h"
#include "engine/text_rules.h"

#include <utility>

namespace rubricon {

LookupEngine::LookupEngine(WindowPort& window, Hosts hosts) : m_window(window), m_hosts(std::move(hosts)) {}

void LookupEngine::UseTempFolder(std::string folder)
{
    m_tempFolder = std::move(folder);
}

std::string LookupEngine::ReplyFile() const
{
    return m_tempFolder ? ReplyFilePath(*m_tempFolder) : ReplyFilePath();
}

std::string LookupEngine::UpdateFile() const
{
    return m_tempFolder ? UpdateFilePath(*m_tempFolder) : UpdateFilePath();
}

void LookupEngine::FormCreate()
{
    m_state.UpdateChecked = false;
    DeleteOwnFile(ReplyFile());
    // A run killed in the middle of a fetch leaves its half-written file beside the reply file.
    RemoveLeftoverReplacements(m_tempFolder ? *m_tempFolder : TempDirectory());
    m_window.SetStatusPanel(" Pronto");
}

void LookupEngine::FormDestroy()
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

void LookupEngine::btnUpdateClick()
{
    AutoUpdate(true);
}

} // namespace rubricon
