/*
 * Turns plain Enter and Escape presses on watched widgets into button clicks. Watch installs the
 * filter; eventFilter picks a button and consumes the key, or returns false to let the event
 * through.
 */
#include "ui/window_keys.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QWidget>

#include <utility>

namespace rubricon::ui {

WindowKeys::WindowKeys(QObject* parent, ButtonChoice defaultButton, ButtonChoice cancelButton)
    : QObject(parent), m_defaultButton(std::move(defaultButton)), m_cancelButton(std::move(cancelButton))
{
}

void WindowKeys::Watch(QWidget* widget)
{
    widget->installEventFilter(this);
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    const auto* key = static_cast<QKeyEvent*>(event);
    // Keypad Enter carries KeypadModifier, which is not tested here, so it still counts.
    if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) {
        return false;
    }

    QAbstractButton* target = nullptr;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        target = qobject_cast<QAbstractButton*>(watched);
        if (target == nullptr && m_defaultButton) {
            target = m_defaultButton();
        }
    } else if (key->key() == Qt::Key_Escape && m_cancelButton) {
        target = m_cancelButton();
    }
    if (target == nullptr) {
        return false;
    }
    // A disabled button ignores click(), yet the key is still consumed.
    target->click();
    return true;
}

} // namespace rubricon::ui

#include "moc_window_keys.cpp"
