#pragma once

#include <functional>

namespace rubricon::ui {

// Runs a blocking exchange on a worker thread while the windows keep
// painting but take no input, under a busy cursor; returns when it has
// ended and passes on what it threw. While it runs, IsRunning() is true.
void RunWithoutInput(const std::function<void()>& exchange);

bool IsRunning();

} // namespace rubricon::ui
