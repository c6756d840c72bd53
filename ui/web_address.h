#pragma once

#include <QString>

namespace rubricon::ui {

// Hands an address with its scheme to the desktop, which opens it in the
// user's browser; the outcome is not looked at.
void OpenWebAddress(const QString& address);

} // namespace rubricon::ui
