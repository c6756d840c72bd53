#include "ui/front_window.h"

#include <QEvent>
#include <QList>
#include <QPointer>
#include <QWidget>

namespace rubricon::ui {

namespace {

// The program's windows, the one brought in front last at the end.
QList<QPointer<QWidget>> g_order;

// A window the user activates comes in front too.
class ActivationWatch : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
            NoteInFront(static_cast<QWidget*>(watched));
        }
        return false;
    }
};

} // namespace

void NoteInFront(QWidget* window)
{
    static ActivationWatch watch;
    // Installing the same filter again keeps one.
    window->installEventFilter(&watch);
    g_order.removeAll(QPointer<QWidget>(window));
    g_order.removeAll(QPointer<QWidget>());
    g_order.append(window);
}

QWidget* FrontWindow(QWidget* owner)
{
    for (auto window = g_order.crbegin(); window != g_order.crend(); ++window) {
        if (!window->isNull() && (*window)->isVisible() &&
            (*window)->windowFlags().testFlag(Qt::WindowStaysOnTopHint)) {
            return *window;
        }
    }
    return owner;
}

} // namespace rubricon::ui
