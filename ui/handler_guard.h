#pragma once

#include <functional>

namespace rubricon::ui {

// Runs one event handler; an error that leaves it ends in the error box with
// the full-stop rule, so no exception unwinds through Qt's event loop.
void RunHandler(const std::function<void()>& handler);

} // namespace rubricon::ui
