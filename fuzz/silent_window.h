#pragma once

#include "engine/window_port.h"

#include <map>
#include <string>

namespace rubricon::fuzz {

// A window that keeps what the engine sets and shows nothing.
class SilentWindow : public WindowPort {
public:
    std::map<CardField, std::string> card;
    std::string list;

    std::string FieldText(SearchField) const override { return "02"; }
    void SetStatusPanel(const std::string&) override {}
    void SetCardText(CardField field, const std::string& text) override { card[field] = text; }
    void ShowCard() override {}
    void SetListText(const std::string& text) override { list = text; }
    void ShowList() override {}
    void ShowInformation(const std::string&) override {}
    void OpenAddress(const std::string&) override {}
    void RunBlocking(const std::function<void()>& exchange) override { exchange(); }
};

// A file of the process's own in a fresh folder, rewritten for each input.
std::string WriteInput(const std::uint8_t* data, std::size_t size);

} // namespace rubricon::fuzz
