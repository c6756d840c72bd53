/*
 * Prints the engine's notices and addresses to the message stream through MessageLine, flushing
 * each so that it appears at once.
 */
#include "lookup/output/terminal_window.h"

#include "lookup/output/output_format.h"

namespace rubricon::lookup {

void TerminalWindow::ShowInformation(const std::string& text)
{
    m_messages << MessageLine(text) << std::flush;
}

void TerminalWindow::OpenAddress(const std::string& address)
{
    m_messages << MessageLine(address) << std::flush;
}

} // namespace rubricon::lookup
