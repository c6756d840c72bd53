#pragma once

#include <thread>

namespace rubricon::ui {

// Fontconfig parses its configuration files, several hundred kilobytes of
// XML, the first time any font is asked for. This reads them on a thread of
// its own from construction, beside the connection to the display, and
// Wait() blocks until that is done, so that no window has to wait for it.
class FontConfigurationLoad {
public:
    FontConfigurationLoad();
    ~FontConfigurationLoad();
    FontConfigurationLoad(const FontConfigurationLoad&) = delete;
    FontConfigurationLoad& operator=(const FontConfigurationLoad&) = delete;

    void Wait();

private:
    std::thread m_thread;
};

} // namespace rubricon::ui
