#pragma once

#include <functional>
#include <string>

namespace rubricon {

// The third status panel's texts: while a search fetches and reads, and once it has ended well.
inline constexpr const char* kStatusSearching = " Ricerca in corso...";
inline constexpr const char* kStatusReady = " Pronto";

// What the engine needs of a front end in the middle of an operation. All
// texts are Windows-1252 bytes; converting them to and from what the
// toolkit shows is the implementer's job.
class WindowPort {
public:
    virtual ~WindowPort() = default;

    // The third panel of the main window's status bar.
    virtual void SetStatusPanel(const std::string& text) = 0;

    // A modal information message; returns when the user has closed it.
    virtual void ShowInformation(const std::string& text) = 0;

    // Asks the desktop to open a web address; the outcome is not reported.
    virtual void OpenAddress(const std::string& address) = 0;

    // Runs a network exchange that blocks until it ends. It touches no
    // window, so the windows may run it elsewhere and keep painting, but
    // they must take no input and return only when it has ended.
    virtual void RunBlocking(const std::function<void()>& exchange) = 0;
};

} // namespace rubricon
