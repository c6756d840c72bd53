#include "engine/lookup_engine.h"

#include "engine/errors.h"
#include "engine/temp_files.h"
#include "engine/text_file.h"
#include "engine/text_rules.h"

#include <exception>

namespace rubricon {

namespace {

constexpr const char* kNoResultWord = "NORES";
constexpr const char* kOutOfServiceWord = "OOO";
constexpr const char* kNoResult = "La ricerca non ha prodotto alcun risultato";
constexpr const char* kOutOfService = "Il servizio non \xE8 al momento disponibile. Riprovare pi\xF9 tardi.";

} // namespace

void LookupEngine::ParseHTML2(const std::string& path)
{
    m_window.SetStatusPanel(" Ricerca in corso...");

    TextFile file;
    std::string reply;
    std::exception_ptr failure;
    try {
        file.Open(path);
        reply = file.ReadJoinedLines();
        m_window.SetListText(ReplaceAll(reply, "~~~~", "\r\n"));
    } catch (...) {
        failure = std::current_exception();
        // Whatever the list held answered an earlier search; it must not pass for this one's answer.
        m_window.SetListText(std::string());
    }

    // The list comes up even after a failed open or read, empty.
    m_window.ShowList();
    // After a failed open the close fails too; its error replaces the open's and nothing is deleted.
    file.Close();
    DeleteOwnFile(path);
    if (failure)
        std::rethrow_exception(failure);

    // The reserved words are shown in the list before they are reported.
    if (reply == kNoResultWord)
        throw Error(kNoResult);
    if (reply == kOutOfServiceWord)
        throw Error(kOutOfService);
    m_window.SetStatusPanel(" Pronto");
}

} // namespace rubricon
