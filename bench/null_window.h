#pragma once

#include "engine/lookup/window_port.h"

namespace rubricon::bench {

// A window that takes everything and shows nothing, so only the engine is
// measured. Its calls stay virtual calls into another unit, so nothing the
// engine computes for them can be optimised away.
class NullWindow : public WindowPort {
public:
    void SetStatusPanel(const std::string&) override {}
    void ShowInformation(const std::string&) override {}
    void OpenAddress(const std::string&) override {}
    void RunBlocking(const std::function<void()>& exchange) override;
};

} // namespace rubricon::bench
