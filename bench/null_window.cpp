/*
 * Runs each exchange directly on the calling thread.
 */
#include "null_window.h"

namespace rubricon::bench {

void NullWindow::RunBlocking(const std::function<void()>& exchange)
{
    exchange();
}

} // namespace rubricon::bench
