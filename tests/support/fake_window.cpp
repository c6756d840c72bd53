#include "fake_window.h"

namespace rubricon::test {

const char* CardFieldName(CardField field)
{
    switch (field) {
    case CardField::link: return "link";
    case CardField::nominativo: return "nominativo";
    case CardField::numtel: return "numtel";
    case CardField::comune: return "comune";
    case CardField::CAP: return "CAP";
    case CardField::Indirizzo: return "Indirizzo";
    }
    return "?";
}

std::string FakeWindow::FieldText(SearchField field) const
{
    const auto found = fields.find(field);
    return found == fields.end() ? std::string() : found->second;
}

void FakeWindow::SetStatusPanel(const std::string& text)
{
    statusPanel = text;
    calls.push_back("status: " + text);
}

void FakeWindow::SetCardText(CardField field, const std::string& text)
{
    card[field] = text;
    calls.push_back(std::string("card ") + CardFieldName(field) + ": " + text);
}

void FakeWindow::ShowCard()
{
    cardShown = true;
    calls.push_back("show card");
}

void FakeWindow::SetListText(const std::string& text)
{
    listText = text;
    calls.push_back("list: " + text);
}

void FakeWindow::ShowList()
{
    listShown = true;
    calls.push_back("show list");
}

void FakeWindow::ShowInformation(const std::string& text)
{
    information.push_back(text);
    calls.push_back("information: " + text);
}

void FakeWindow::OpenAddress(const std::string& address)
{
    openedAddresses.push_back(address);
    calls.push_back("open: " + address);
}

void FakeWindow::RunBlocking(const std::function<void()>& exchange)
{
    calls.push_back("exchange");
    exchange();
}

} // namespace rubricon::test
