#include "ui/window_placement.h"

#include "ui/front_window.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace rubricon::ui {

void ShowInFront(QWidget* window, bool& placedBefore)
{
    if (!placedBefore) {
        const QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
        QRect frame = window->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window->move(frame.topLeft());
        placedBefore = true;
    }
    window->show();
    window->raise();
    window->activateWindow();
    // At once: the window manager activates it later, and a box may come first.
    NoteInFront(window);
}

} // namespace rubricon::ui
