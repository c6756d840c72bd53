/*
 * Lets the user edit a copy of the call list's settings in a modal dialog. The constructor fills
 * the controls and Values() reads them back, so a new setting needs a line in both; the caller's
 * values stay untouched, and saving is left to the caller.
 */
#include "ui/call_settings_dialog.h"

#include "ui_CallSettingsDialog.h"

namespace rubricon::ui {

CallSettingsDialog::CallSettingsDialog(const CallSettings& values, QWidget* parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::CallSettingsDialog>())
{
    m_ui->setupUi(this);
    m_ui->following->setChecked(values.following);
    m_ui->monitorHost->setText(QString::fromStdString(values.monitorHost));
    m_ui->monitorPort->setValue(values.monitorPort);
    // The list's entries must stand in this order, card then notification, as Values() reads the
    // index back the same way.
    m_ui->ringShows->setCurrentIndex(values.ringShows == RingShows::notification ? 1 : 0);
    m_ui->openListOnRing->setChecked(values.openListOnRing);
    m_ui->daysKept->setValue(values.daysKept);
    connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

CallSettingsDialog::~CallSettingsDialog() = default;

CallSettings CallSettingsDialog::Values() const
{
    CallSettings values;
    values.following = m_ui->following->isChecked();
    // Trimmed, so that a host of blanks alone counts as empty and nothing is followed.
    values.monitorHost = m_ui->monitorHost->text().trimmed().toStdString();
    values.monitorPort = m_ui->monitorPort->value();
    values.ringShows = m_ui->ringShows->currentIndex() == 1 ? RingShows::notification : RingShows::card;
    values.openListOnRing = m_ui->openListOnRing->isChecked();
    values.daysKept = m_ui->daysKept->value();
    return values;
}

std::optional<CallSettings> AskCallSettings(QWidget* parent, const CallSettings& values)
{
    CallSettingsDialog dialog(values, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.Values();
}

} // namespace rubricon::ui
