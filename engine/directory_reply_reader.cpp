#include "engine/lookup_engine.h"

#include "engine/errors.h"
#include "engine/readers.h"
#include "engine/text_rules.h"

namespace rubricon {

namespace {

constexpr std::string_view kNoResultWord = "NORES";
constexpr std::string_view kOutOfServiceWord = "OOO";
constexpr const char* kNoResult = "La ricerca non ha prodotto alcun risultato";
constexpr const char* kOutOfService = "Il servizio non \xE8 al momento disponibile. Riprovare pi\xF9 tardi.";

} // namespace

DirectoryReply ReadDirectoryReply(std::string_view reply)
{
    DirectoryReply read;
    read.listText = ReplaceAll(reply, "~~~~", "\r\n");
    if (reply == kNoResultWord)
        read.failure = kNoResult;
    else if (reply == kOutOfServiceWord)
        read.failure = kOutOfService;
    return read;
}

void LookupEngine::ParseHTML2(const std::string& path)
{
    m_window.SetStatusPanel(" Ricerca in corso...");

    DirectoryReply read;
    try {
        read = ReadDirectoryReply(TakeReplyFile(path));
    } catch (...) {
        // Whatever the list held answered an earlier search; it must not pass for this one's answer.
        m_window.SetListText(std::string());
        // The list comes up even after a failed open or read, empty.
        m_window.ShowList();
        throw;
    }
    m_window.SetListText(read.listText);
    m_window.ShowList();

    // The reserved words are shown in the list before they are reported.
    if (read.failure)
        throw Error(*read.failure);
    m_window.SetStatusPanel(" Pronto");
}

} // namespace rubricon
