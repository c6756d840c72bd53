/*
 * Builds the call list window at the first request, wires it to the saved settings, the proxy, the
 * tray and the settings dialog, and hands out the same window afterwards. Showing the list, or
 * confirming settings that follow a monitor, can be that first request.
 */
#include "ui/call_list_on_demand.h"

#include "engine/calls/call_store.h"
#include "ui/UnitRubricon.h"
#include "ui/call_settings.h"
#include "ui/call_settings_dialog.h"

#include <QSystemTrayIcon>

CallListOnDemand::CallListOnDemand(TForm1& mainWindow, rubricon::Hosts hosts, QSystemTrayIcon* tray)
    : m_mainWindow(mainWindow), m_hosts(std::move(hosts)), m_tray(tray)
{
}

CallListOnDemand::~CallListOnDemand() = default;

CallListWindow& CallListOnDemand::Window()
{
    if (!m_window) {
        m_window = std::make_unique<CallListWindow>(m_hosts, rubricon::CallStorePath());
        m_window->ApplySettings(rubricon::ui::LoadCallSettings(rubricon::ui::ProgramSettings()));
        // The callers go through the proxy that the main window's editor set.
        m_window->SetProxySource([this] {
            // Read anew at every call, so a proxy changed later counts without rebuilding the
            // window.
            const auto& state = m_mainWindow.Engine().State();
            return rubricon::ui::CallerLookups::Proxy {state.ProxyHost, state.ProxyPort};
        });
        // Without a tray the window gets no notifier, and a ring then shows the card even where
        // notifications are chosen.
        if (m_tray != nullptr) {
            m_window->SetNotifier([tray = m_tray](const QString& title, const QString& body) {
                tray->showMessage(title, body, QSystemTrayIcon::Information);
            });
        }
        QObject::connect(m_window.get(), &CallListWindow::settingsWanted, [this] { EditSettings(); });
    }
    return *m_window;
}

void CallListOnDemand::Show()
{
    CallListWindow& window = Window();
    window.show();
    window.raise();
    window.activateWindow();
}

void CallListOnDemand::EditSettings()
{
    QWidget* owner = m_window ? static_cast<QWidget*>(m_window.get()) : nullptr;
    if (const auto chosen =
            rubricon::ui::AskCallSettings(owner, rubricon::ui::LoadCallSettings(rubricon::ui::ProgramSettings()))) {
        rubricon::ui::SaveCallSettings(rubricon::ui::ProgramSettings(), *chosen);
        // With no window and following off, saving is enough: no call store is opened, and
        // Window() loads the saved values when it is first needed.
        if (m_window || chosen->following) {
            Window().ApplySettings(*chosen);
        }
    }
}
