#pragma once

#include "ui/call_settings.h"

#include <QDialog>

#include <memory>
#include <optional>

namespace Ui {
class CallSettingsDialog;
}

namespace rubricon::ui {

// The call list's settings: the router's call monitor, what a ring shows, the days kept.
class CallSettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit CallSettingsDialog(const CallSettings& values, QWidget* parent = nullptr);
    ~CallSettingsDialog() override;

    CallSettings Values() const;

private:
    std::unique_ptr<Ui::CallSettingsDialog> m_ui;
};

// The settings the user confirmed, or nothing when cancelled.
std::optional<CallSettings> AskCallSettings(QWidget* parent, const CallSettings& values);

} // namespace rubricon::ui
