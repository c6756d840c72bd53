#pragma once

#include <QObject>

#include <functional>

class QAbstractButton;
class QWidget;

namespace rubricon::ui {

// Enter and Escape as a dialog would treat them, for any window: Enter on a
// focused button presses it, Enter elsewhere presses the default button,
// Escape presses the cancel button. Only the watched widgets are affected.
class WindowKeys : public QObject {
    Q_OBJECT

public:
    using ButtonChoice = std::function<QAbstractButton*()>;

    // Either choice may give nullptr: then that key does nothing.
    WindowKeys(QObject* parent, ButtonChoice defaultButton, ButtonChoice cancelButton);

    void Watch(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ButtonChoice m_defaultButton;
    ButtonChoice m_cancelButton;
};

} // namespace rubricon::ui
