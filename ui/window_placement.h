#pragma once

class QWidget;

namespace rubricon::ui {

// Shows a result window in front of the others: centred on its screen the
// first time, afterwards where the user left it.
void ShowInFront(QWidget* window, bool& placedBefore);

} // namespace rubricon::ui
