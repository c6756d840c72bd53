#include "engine/lookup_engine.h"

#include "engine/errors.h"
#include "engine/temp_files.h"
#include "engine/text_file.h"
#include "engine/text_rules.h"

#include <exception>
#include <string_view>

namespace rubricon {

namespace {

constexpr std::string_view kNoResultPhrase = "Non ci sono risultati";
constexpr std::string_view kNameMarker = "<div class=\"result-item\"><div class=\"result-head\"><h3>1. ";
constexpr std::string_view kNameEndMarker = "<!--Rank=";
constexpr std::string_view kAddressMarker = "<div class=\"result-box-col\"><div><strong>";
constexpr std::string_view kAddressEndMarker = "\" class=\"result-link-map\"";
constexpr std::string_view kTownEndMarker = "</strong></div>";
constexpr std::string_view kMapMarker = "<ul><li><a href=\"map.aspx";

// The cuts below are fixed offsets from these lengths; the site's layout fixes them.
static_assert(kNameMarker.size() == 57);
static_assert(kAddressMarker.size() == 41);
static_assert(kMapMarker.size() == 25);

constexpr const char* kNotListed = "Numero telefonico non presente in elenco oppure non valido";

} // namespace

void LookupEngine::ParseHTML(const std::string& path)
{
    m_lastPageHadAResult = false;
    TextFile file;
    std::exception_ptr failure;
    try {
        file.Open(path);
        const std::string page = file.ReadJoinedLines();
        m_lastPageHadAResult = TextPos(kNameMarker, page) != 0 || TextPos(kAddressMarker, page) != 0;
        if (TextPos(kNoResultPhrase, page) != 0)
            throw Error(kNotListed);

        TrovaNome(page);
        TrovaIndirizzo(page);
        // The fields as they are now, untrimmed, not the values sent in the request.
        m_state.ContactPhone =
            m_window.FieldText(SearchField::PrefNumTel) + m_window.FieldText(SearchField::NumTel);

        m_window.SetCardText(CardField::nominativo, m_state.ContactName);
        m_window.SetCardText(CardField::numtel, m_state.ContactPhone);
        m_window.SetCardText(CardField::comune, m_state.ContactTown);
        m_window.SetCardText(CardField::CAP, m_state.ContactCAP);
        m_window.SetCardText(CardField::Indirizzo, m_state.ContactAddress);
        m_window.ShowCard();
        m_window.SetStatusPanel(" Pronto");
    } catch (...) {
        failure = std::current_exception();
    }

    // After a failed open the close fails too; its error replaces the open's and nothing is deleted.
    file.Close();
    DeleteOwnFile(path);
    if (failure)
        std::rethrow_exception(failure);
}

void LookupEngine::TrovaNome(const std::string& page)
{
    // Both markers are searched from the start of the page, so a misplaced end gives a negative count.
    const long long start = TextPos(kNameMarker, page) + static_cast<long long>(kNameMarker.size());
    const long long end = TextPos(kNameEndMarker, page);
    m_state.ContactName = TextCopy(page, start, end - start);
}

void LookupEngine::TrovaIndirizzo(const std::string& page)
{
    const long long start = TextPos(kAddressMarker, page) + static_cast<long long>(kAddressMarker.size());
    const long long end = TextPos(kAddressEndMarker, page);
    const std::string address = ReplaceAll(TextCopy(page, start, end - start), "&amp;", "&");

    // Blank, five-character postal code, blank: the town starts eight after the comma.
    const long long comma = TextPos(",", address);
    m_state.ContactAddress = TextTrim(TextCopy(address, 0, comma - 1));
    m_state.ContactCAP = TextTrim(TextCopy(address, comma + 2, 5));
    const long long townEnd = TextPos(kTownEndMarker, address);
    m_state.ContactTown = TextTrim(TextCopy(address, comma + 8, townEnd - (comma + 8)));

    // From the "m" of "map.aspx" to the end of the address text.
    const long long map = TextPos(kMapMarker, address);
    const auto length = static_cast<long long>(address.size());
    const std::string mapTail = TextCopy(address, map + 17, length - map - 16);
    m_window.SetCardText(CardField::link, "http://" + m_hosts.reverse + "/it/italy/" + mapTail);
}

} // namespace rubricon
