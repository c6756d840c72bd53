#include "ui/card_text_field.h"

namespace rubricon::ui {

CardTextField::CardTextField(QWidget* parent) : QLineEdit(parent) {}

void CardTextField::focusInEvent(QFocusEvent* event)
{
    QLineEdit::focusInEvent(event);
    deselect();
}

} // namespace rubricon::ui

#include "moc_card_text_field.cpp"
