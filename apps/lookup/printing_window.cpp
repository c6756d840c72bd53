#include "lookup/printing_window.h"

namespace rubricon::lookup {

std::string PrintingWindow::FieldText(SearchField field) const
{
    const auto found = m_fields.find(field);
    return found == m_fields.end() ? std::string() : found->second;
}

void PrintingWindow::SetStatusPanel(const std::string&)
{
    // A terminal has no status bar; the exit status tells the outcome.
}

void PrintingWindow::SetCardText(CardField field, const std::string& text)
{
    switch (field) {
    case CardField::link: m_card.mappa = text; break;
    case CardField::nominativo: m_card.nominativo = text; break;
    case CardField::numtel: m_card.numero = text; break;
    case CardField::comune: m_card.comune = text; break;
    case CardField::CAP: m_card.cap = text; break;
    case CardField::Indirizzo: m_card.indirizzo = text; break;
    }
}

void PrintingWindow::ShowCard()
{
    // Printed once the search has ended without error.
}

void PrintingWindow::SetListText(const std::string& text)
{
    m_list = text;
}

void PrintingWindow::ShowList()
{
    // Printed once the search has ended without error.
}

void PrintingWindow::ShowInformation(const std::string& text)
{
    m_messages << MessageLine(text) << std::flush;
}

void PrintingWindow::OpenAddress(const std::string& address)
{
    m_messages << MessageLine(address) << std::flush;
}

void PrintingWindow::RunBlocking(const std::function<void()>& exchange)
{
    exchange();
}

} // namespace rubricon::lookup
