#include "engine/lookup_engine.h"

#include "engine/errors.h"
#include "engine/search_requests.h"
#include "engine/temp_files.h"
#include "engine/text_rules.h"

namespace rubricon {

namespace {

constexpr const char* kNoPhoneNumber = "Numero di telefono non specificato";
constexpr const char* kNoSurname = "Il campo Cognome non pu\xF2 essere vuoto";
constexpr const char* kNoPlace = "Il campo Localit\xE0 non pu\xF2 essere vuoto";
// The misspelling is the message users have always seen.
constexpr const char* kNoStreet = "Il campo Inditizzo non pu\xF2 essere vuoto";

} // namespace

// The checks look at the fields as typed: only blanks or only apostrophes count as filled.
void LookupEngine::CercaNominativoClick()
{
    const std::string prefix = m_window.FieldText(SearchField::PrefNumTel);
    const std::string number = m_window.FieldText(SearchField::NumTel);
    m_state.RequestURL = ReverseLookupUrl(m_hosts.reverse, prefix, number);
    if (number.empty() || prefix.empty())
        throw Error(kNoPhoneNumber);

    // The reader reports a failed fetch: it finds no reply file.
    ScaricaPagina(m_state.RequestURL, ReplyFile());
    ParseHTML(ReplyFile());
}

void LookupEngine::CercaNumClick()
{
    const std::string surname = m_window.FieldText(SearchField::cognome);
    const std::string name = m_window.FieldText(SearchField::nome);
    const std::string place = m_window.FieldText(SearchField::citta);
    if (surname.empty())
        throw Error(kNoSurname);
    if (place.empty())
        throw Error(kNoPlace);
    m_state.RequestURL = NameSearchUrl(m_hosts.directory, surname, name, place);

    ScaricaPagina(m_state.RequestURL, ReplyFile());
    ParseHTML2(ReplyFile());
}

void LookupEngine::CercaLocClick()
{
    const std::string street = m_window.FieldText(SearchField::Ind);
    const std::string place = m_window.FieldText(SearchField::Localita);
    // The house number is converted before any field is checked.
    const std::int32_t houseNumber = TextToInt(m_window.FieldText(SearchField::NumCiv));
    if (street.empty())
        throw Error(kNoStreet);
    if (place.empty())
        throw Error(kNoPlace);
    m_state.RequestURL = AddressSearchUrl(m_hosts.directory, place, street, houseNumber);

    ScaricaPagina(m_state.RequestURL, ReplyFile());
    ParseHTML2(ReplyFile());
}

} // namespace rubricon
