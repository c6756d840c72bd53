#pragma once

namespace rubricon::ui {

// Installs Qt's own Italian texts (standard buttons, the file dialog, the
// fields' context menus), since the program is Italian whatever the user's
// locale. False when the translations are not installed; Qt's English stays.
bool InstallItalianQtTexts();

} // namespace rubricon::ui
