#include "engine/lookup_engine.h"

#include "engine/errors.h"
#include "engine/readers.h"
#include "engine/search_requests.h"
#include "engine/temp_files.h"
#include "engine/text_rules.h"

#include <utility>

namespace rubricon {

namespace {

constexpr const char* kNoPhoneNumber = "Numero di telefono non specificato";
constexpr const char* kNoSurname = "Il campo Cognome non pu\xF2 essere vuoto";
constexpr const char* kNoPlace = "Il campo Localit\xE0 non pu\xF2 essere vuoto";
// The misspelling is the message users have always seen.
constexpr const char* kNoStreet = "Il campo Inditizzo non pu\xF2 essere vuoto";

} // namespace

// The checks look at the values as typed: only blanks or only apostrophes count as filled.
ReversePage LookupEngine::ReverseLookup(const std::string& prefix, const std::string& number)
{
    m_state.RequestURL = ReverseLookupUrl(m_hosts.reverse, prefix, number);
    if (number.empty() || prefix.empty()) {
        throw Error(kNoPhoneNumber);
    }

    // The reader reports a failed fetch: it finds no reply file.
    FetchPage(m_state.RequestURL, ReplyFile());
    ReversePage read = ReadReversePage(TakeReplyFile(ReplyFile()), ServiceAddress(m_hosts.reverse) + "/it/italy/");
    // The number as typed, untrimmed, not the values sent in the request.
    read.contact.phone = prefix + number;

    m_state.ContactName = read.contact.name;
    m_state.ContactAddress = read.contact.address;
    m_state.ContactCAP = read.contact.cap;
    m_state.ContactTown = read.contact.town;
    m_state.ContactPhone = read.contact.phone;
    return read;
}

DirectoryList LookupEngine::NameSearch(const std::string& surname, const std::string& name, const std::string& place)
{
    if (surname.empty()) {
        throw Error(kNoSurname);
    }
    if (place.empty()) {
        throw Error(kNoPlace);
    }
    m_state.RequestURL = NameSearchUrl(m_hosts.directory, surname, name, place);

    FetchPage(m_state.RequestURL, ReplyFile());
    return ReadReplyList();
}

DirectoryList LookupEngine::AddressSearch(const std::string& street, const std::string& houseNumberText,
                                          const std::string& place)
{
    // The house number is converted before any field is checked.
    const std::int32_t houseNumber = TextToInt(houseNumberText);
    if (street.empty()) {
        throw Error(kNoStreet);
    }
    if (place.empty()) {
        throw Error(kNoPlace);
    }
    m_state.RequestURL = AddressSearchUrl(m_hosts.directory, place, street, houseNumber);

    FetchPage(m_state.RequestURL, ReplyFile());
    return ReadReplyList();
}

DirectoryList LookupEngine::ReadReplyList()
{
    m_window.SetStatusPanel(kStatusSearching);

    DirectoryList list;
    try {
        DirectoryReply read = ReadDirectoryReply(TakeReplyFile(ReplyFile()));
        list.text = std::move(read.listText);
        // The reserved words are shown in the list before they are reported.
        if (read.failure) {
            list.failure = std::make_exception_ptr(Error(*read.failure));
        }
    } catch (...) {
        // The list stays empty: whatever it held answered an earlier search.
        list.failure = std::current_exception();
    }
    return list;
}

} // namespace rubricon
