#pragma once

#include "engine/window_port.h"
#include "lookup/output_format.h"

#include <map>
#include <ostream>
#include <string>

namespace rubricon::lookup {

// The engine's window for the terminal: the fields hold the command's
// arguments, the card and the list are kept for printing at the end, and
// what would pop up or open goes to the message stream at once.
class PrintingWindow : public WindowPort {
public:
    explicit PrintingWindow(std::ostream& messages) : m_messages(messages) {}

    void SetField(SearchField field, const std::string& text) { m_fields[field] = text; }
    const Contact& Card() const { return m_card; }
    const std::string& List() const { return m_list; }

    std::string FieldText(SearchField field) const override;
    void SetStatusPanel(const std::string& text) override;
    void SetCardText(CardField field, const std::string& text) override;
    void ShowCard() override;
    void SetListText(const std::string& text) override;
    void ShowList() override;
    void ShowInformation(const std::string& text) override;
    void OpenAddress(const std::string& address) override;
    void RunBlocking(const std::function<void()>& exchange) override;

private:
    std::ostream& m_messages;
    std::map<SearchField, std::string> m_fields;
    Contact m_card;
    std::string m_list;
};

} // namespace rubricon::lookup
