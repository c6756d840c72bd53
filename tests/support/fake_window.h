#pragma once

#include "engine/window_port.h"

#include <map>
#include <string>
#include <vector>

namespace rubricon::test {

// A window that records every call the engine makes, in order, and answers
// field reads from texts the test sets. The exchange runs on the caller's thread.
class FakeWindow : public WindowPort {
public:
    std::map<SearchField, std::string> fields;
    std::string statusPanel;
    std::map<CardField, std::string> card;
    std::string listText;
    bool cardShown = false;
    bool listShown = false;
    std::vector<std::string> information;
    std::vector<std::string> openedAddresses;
    // One entry per call: "status: ...", "card nominativo: ...", "show card", "list: ...",
    // "show list", "information: ...", "open: ...", "exchange".
    std::vector<std::string> calls;

    std::string FieldText(SearchField field) const override;
    void SetStatusPanel(const std::string& text) override;
    void SetCardText(CardField field, const std::string& text) override;
    void ShowCard() override;
    void SetListText(const std::string& text) override;
    void ShowList() override;
    void ShowInformation(const std::string& text) override;
    void OpenAddress(const std::string& address) override;
    void RunBlocking(const std::function<void()>& exchange) override;
};

const char* CardFieldName(CardField field);

} // namespace rubricon::test
