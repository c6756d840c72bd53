#pragma once

#include "engine/calls/call_grouping.h"
#include "engine/calls/call_store.h"
#include "engine/lookup/hosts.h"
#include "ui/call_filter.h"
#include "ui/call_settings.h"
#include "ui/call_table_model.h"
#include "ui/caller_lookups.h"
#include "ui/monitor_link.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <set>

class QMenu;
class QTableView;
class TForm2;

namespace Ui {
class CallListWindow;
}

// «Chiamate»: the calls that the router's call monitor told of, kept in the
// user's call store, each caller looked up as it rings. The window shows and
// forwards; the engine reads the monitor, groups its events into calls and keeps them.
class CallListWindow : public QWidget {
    Q_OBJECT

public:
    // Shows a desktop notification: title, body.
    using Notifier = std::function<void(const QString& title, const QString& body)>;

    CallListWindow(rubricon::Hosts hosts, const std::string& storePath, QWidget* parent = nullptr);
    ~CallListWindow() override;

    // Follows the monitor the settings name, or none; prunes by their days.
    void ApplySettings(const rubricon::ui::CallSettings& settings);
    // Follows address for this run, whatever the settings say.
    void Follow(const rubricon::MonitorAddress& address);
    void SetNotifier(Notifier notifier);
    // Where the callers' lookups learn the main window's proxy.
    void SetProxySource(std::function<rubricon::ui::CallerLookups::Proxy()> source);

    QTableView* Table() const;
    QMenu* ContextMenu() const { return m_menu; }
    QString StatusText() const;
    // The card that calls open; nullptr before the first.
    TForm2* Card() const { return m_card.get(); }

    void OpenCard();
    void CopyNumber();
    void CopyNameAndAddress();
    // The holder as a vCard, through the save dialog.
    void SaveContact();
    void SearchAgain();
    void ClearList();

signals:
    void settingsWanted();
    // A call was added or changed, or a caller's name came.
    void callsChanged();

protected:
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void TakeLine(const QByteArray& line);
    void TakeAnswer(qint64 callId, const rubricon::ui::CallerName& name);
    void Ringing(const rubricon::StoredCall& call);
    void Prune();
    void ShowCardOf(const rubricon::StoredCall& call, bool quietly);
    TForm2& CardWindow();
    const rubricon::StoredCall* SelectedCall() const;

    std::unique_ptr<Ui::CallListWindow> m_ui;
    rubricon::ui::CallTableModel m_model;
    rubricon::ui::CallFilter m_filter;
    rubricon::CallStore m_store;
    rubricon::CallGrouping m_grouping;
    // The row of each call of this run, by the serial the grouping gave it.
    std::map<std::uint64_t, std::int64_t> m_rows;
    // Calls whose card waits for their lookup.
    std::set<std::int64_t> m_cardOnAnswer;
    rubricon::ui::MonitorLink m_link;
    rubricon::ui::CallerLookups m_lookups;
    rubricon::ui::CallSettings m_settings;
    QTimer m_dailyPruning;
    Notifier m_notifier;
    QMenu* m_menu = nullptr;
    std::unique_ptr<TForm2> m_card;
};
