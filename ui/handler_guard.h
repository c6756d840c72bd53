#pragma once

#include <functional>

class QWidget;

namespace rubricon::ui {

// Runs one event handler of window; an error that leaves it ends in the error
// box over that window, with the full-stop rule, so no exception unwinds
// through Qt's event loop.
void RunHandler(QWidget* window, const std::function<void()>& handler);

} // namespace rubricon::ui
