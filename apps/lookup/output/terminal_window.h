#pragma once

#include "engine/lookup/window_port.h"

#include <functional>
#include <ostream>
#include <string>

namespace rubricon::lookup {

// The terminal has no status bar and no card: what would pop up or open is
// printed at once, and the exchange runs where it is asked for.
class TerminalWindow : public WindowPort {
public:
    explicit TerminalWindow(std::ostream& messages) : m_messages(messages) {}

    // The exit status tells the outcome.
    void SetStatusPanel(const std::string&) override {}
    void ShowInformation(const std::string& text) override;
    void OpenAddress(const std::string& address) override;
    void RunBlocking(const std::function<void()>& exchange) override { exchange(); }

private:
    std::ostream& m_messages;
};

} // namespace rubricon::lookup
