#pragma once

#include "engine/lookup/hosts.h"
#include "engine/lookup/lookup_engine.h"
#include "engine/lookup/window_port.h"
#include "ui/window_on_demand.h"

#include <QMainWindow>

#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class TForm2;
class TForm3;

namespace Ui {
class TForm1;
}

// The main window: the three search panels, the links, the proxy editor and
// the status bar. Each search reads its own fields, asks the engine once and
// shows the answer in the card or the list; in between the engine reaches
// the windows through it.
class TForm1 : public QMainWindow, public rubricon::WindowPort {
    Q_OBJECT

public:
    // The engine keeps its reply and update files in tempFolder.
    TForm1(rubricon::Hosts hosts, std::string tempFolder, QWidget* parent = nullptr);
    ~TForm1() override;

    // The two result windows, which the searches fill; without them it
    // makes its own the first time each is needed.
    void AttachResultWindows(TForm2* card, TForm3* list);

    rubricon::LookupEngine& Engine() { return m_engine; }
    QPushButton* DefaultSearchButton() const { return m_defaultSearch; }
    QString StatusPanelText(int panel) const;

    // What the engine needs of the windows.
    void SetStatusPanel(const std::string& text) override;
    void ShowInformation(const std::string& text) override;
    void OpenAddress(const std::string& address) override;
    void RunBlocking(const std::function<void()>& exchange) override;

    void CercaNominativoClick();
    void CercaNumClick();
    void CercaLocClick();
    void btnUpdateClick();
    void btnResetClick();
    void GOURLClick();
    void Image2Click();
    void Label12Click();
    void ConfProxyClick();
    void HostProxyClick();
    void PortaProxyChange();
    void btnProxyClick();
    void cognomeMouseActivate();
    void nomeMouseActivate();
    void cittaMouseActivate();
    void IndMouseActivate();
    void NumTelMouseActivate();

    void setVisible(bool visible) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void ShowList(const rubricon::DirectoryList& list);
    void SetDefaultSearchButton(QPushButton* button);
    void SetUpStatusBar();
    void SetUpLooks();
    void SetUpKeys();
    QString ProductAddress() const;

    std::unique_ptr<Ui::TForm1> m_ui;
    rubricon::LookupEngine m_engine;
    rubricon::ui::WindowOnDemand<TForm2> m_card;
    rubricon::ui::WindowOnDemand<TForm3> m_list;
    QPushButton* m_defaultSearch = nullptr;
    QLabel* m_statusPanels[4] = {};
    bool m_textsFitted = false;
};
