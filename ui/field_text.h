#pragma once

#include <QString>

class QLineEdit;
class QWidget;

namespace rubricon::ui {

// Puts text into a field showing its beginning, as the platform's read-only
// fields do; QLineEdit::setText alone leaves the caret, and the view, at the end.
void SetFieldText(QLineEdit* field, const QString& text);

// The same for every field of window, for the texts its design put there.
void ShowFieldBeginnings(QWidget* window);

} // namespace rubricon::ui
