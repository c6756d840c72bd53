#include "null_window.h"

namespace rubricon::bench {

std::string NullWindow::FieldText(SearchField) const
{
    return "051";
}

void NullWindow::RunBlocking(const std::function<void()>& exchange)
{
    exchange();
}

} // namespace rubricon::bench
