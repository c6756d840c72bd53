/*
 * Scrolls line edits back to their start through the caret.
 */
#include "ui/field_text.h"

#include <QLineEdit>

namespace rubricon::ui {

void SetFieldText(QLineEdit* field, const QString& text)
{
    field->setText(text);
    field->setCursorPosition(0);
}

void ShowFieldBeginnings(QWidget* window)
{
    // The search is recursive: fields inside nested containers are reached too.
    for (QLineEdit* field : window->findChildren<QLineEdit*>()) {
        field->setCursorPosition(0);
    }
}

} // namespace rubricon::ui
