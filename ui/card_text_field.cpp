#include "ui/card_text_field.h"

namespace rubricon::ui {

CardTextField::CardTextField(QWidget* parent) : QLineEdit(parent) {}

void CardTextField::focusInEvent(QFocusEvent* event)
{
    // The base class selects the text and moves the caret to its end on Tab; the view stays where it was.
    const int position = cursorPosition();
    QLineEdit::focusInEvent(event);
    deselect();
    setCursorPosition(position);
}

} // namespace rubricon::ui

#include "moc_card_text_field.cpp"
