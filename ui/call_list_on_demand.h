#pragma once

#include "engine/lookup/hosts.h"
#include "ui/call_list_window.h"

#include <memory>

class QSystemTrayIcon;
class TForm1;

// The call list, made the first time it is needed so that a start without it opens no call store.
class CallListOnDemand {
public:
    CallListOnDemand(TForm1& mainWindow, rubricon::Hosts hosts, QSystemTrayIcon* tray);
    ~CallListOnDemand();

    CallListWindow& Window();
    void Show();
    void EditSettings();

private:
    TForm1& m_mainWindow;
    rubricon::Hosts m_hosts;
    QSystemTrayIcon* m_tray;
    std::unique_ptr<CallListWindow> m_window;
};
