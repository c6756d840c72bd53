#pragma once

#include "engine/lookup/window_port.h"

#include <string>
#include <vector>

namespace rubricon::test {

// A window that records every call the engine makes, in order. The exchange
// runs on the caller's thread.
class FakeWindow : public WindowPort {
public:
    std::string statusPanel;
    std::vector<std::string> information;
    std::vector<std::string> openedAddresses;
    // One entry per call: "status: ...", "information: ...", "open: ...", "exchange".
    std::vector<std::string> calls;

    void SetStatusPanel(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    void OpenAddress(const std::string& address) override;
    void RunBlocking(const std::function<void()>& exchange) override;
};

} // namespace rubricon::test
