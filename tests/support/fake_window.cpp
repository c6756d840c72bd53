/*
 * Keeps what the engine asks a window to show, and adds a tagged line to calls so that tests can
 * check the order across methods.
 */
#include "fake_window.h"

namespace rubricon::test {

void FakeWindow::SetStatusPanel(const std::string& text)
{
    // Holds the latest text; earlier ones remain in calls.
    statusPanel = text;
    calls.push_back("status: " + text);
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
    // Logged first, so window calls made by the exchange come after it.
    calls.push_back("exchange");
    exchange();
}

} // namespace rubricon::test
