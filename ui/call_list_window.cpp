/*
 * Turns the lines of a router's call monitor into stored and displayed calls. A line passes from
 * the link to TakeLine, which groups it into a call and writes it to the store and the model; a
 * call's first event also starts the lookup and, if incoming, the card or notification. The
 * lookup's result returns through TakeAnswer under the call's store id. The table shows the model
 * through the filter, so the menu's commands find their call by the id that the current row
 * carries, not by its row number. Prune reloads the model from the store.
 */
#include "ui/call_list_window.h"

#include "engine/calls/monitor_event.h"
#include "ui/UnitResults.h"
#include "ui/contact_file.h"
#include "ui/handler_guard.h"
#include "ui/message_box.h"
#include "ui/pictures.h"
#include "ui/windows1252.h"
#include "ui_CallListWindow.h"

#include <algorithm>

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QSettings>

using namespace rubricon;
using namespace rubricon::ui;

namespace {

// A silent reverse host must not leave a call without its place for long.
constexpr std::chrono::milliseconds kLookupBound {10000};
// 86,400,000 ms, which fits the int that QTimer takes.
constexpr int kDayMs = 24 * 60 * 60 * 1000;

QString NumberText(const StoredCall& stored)
{
    return stored.call.Withheld() ? QString::fromLatin1(kWithheldCaller) : FromWindows1252(stored.call.number);
}

} // namespace

CallListWindow::CallListWindow(Hosts hosts, const std::string& storePath, QWidget* parent)
    : QWidget(parent, Qt::Window), m_ui(std::make_unique<Ui::CallListWindow>()), m_store(storePath),
      m_lookups(std::move(hosts), kLookupBound)
{
    m_ui->setupUi(this);
    setWindowIcon(PictureIcon(QStringLiteral(":/artwork/rubricon.png")));
    // Only the main window keeps the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_filter.setSourceModel(&m_model);
    m_ui->callTable->setModel(&m_filter);
    m_ui->callTable->horizontalHeader()->setSectionsMovable(true);
    m_ui->callTable->setWordWrap(false);
    // Until the user sizes them, the columns fit what they show: a whole time, a whole number.
    QFont bold = m_ui->callTable->font();
    // Measured in bold, the weight in which missed calls are drawn, so that their wider text fits
    // too.
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    m_ui->callTable->setColumnWidth(CallTableModel::time,
                                    metrics.horizontalAdvance(QStringLiteral("88.88.88 88:88:88   ")));
    m_ui->callTable->setColumnWidth(CallTableModel::number,
                                    metrics.horizontalAdvance(QStringLiteral("Numero nascosto   ")));
    m_ui->callTable->setColumnWidth(CallTableModel::name, metrics.horizontalAdvance(QStringLiteral("M")) * 18);
    m_ui->callTable->setColumnWidth(CallTableModel::town, metrics.horizontalAdvance(QStringLiteral("M")) * 16);

    m_menu = new QMenu(this);
    m_menu->addAction(QStringLiteral("Apri &scheda"), this, &CallListWindow::OpenCard);
    m_menu->addAction(QStringLiteral("Copia &numero"), this, &CallListWindow::CopyNumber);
    m_menu->addAction(QStringLiteral("Copia nominativo e &indirizzo"), this, &CallListWindow::CopyNameAndAddress);
    m_menu->addAction(QStringLiteral("Salva &contatto..."), this, &CallListWindow::SaveContact);
    m_menu->addAction(QStringLiteral("Ce&rca di nuovo"), this, &CallListWindow::SearchAgain);

    connect(m_ui->searchBox, &QLineEdit::textChanged, &m_filter, &CallFilter::SetSearch);
    connect(m_ui->missedOnly, &QCheckBox::toggled, &m_filter, &CallFilter::SetMissedOnly);
    // Enter and a double click alike.
    connect(m_ui->callTable, &QTableView::activated, this, &CallListWindow::OpenCard);
    connect(m_ui->callTable, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (SelectedCall() != nullptr) {
            // A scroll area reports this position in the coordinates of its viewport, so the
            // viewport has to map it to the screen.
            m_menu->popup(m_ui->callTable->viewport()->mapToGlobal(at));
        }
    });
    connect(m_ui->clearButton, &QPushButton::clicked, this, &CallListWindow::ClearList);
    connect(m_ui->settingsButton, &QPushButton::clicked, this, &CallListWindow::settingsWanted);
    connect(&m_link, &MonitorLink::lineRead, this, &CallListWindow::TakeLine);
    connect(&m_link, &MonitorLink::statusChanged, m_ui->statusLine, &QLabel::setText);
    connect(&m_lookups, &CallerLookups::answered, this, &CallListWindow::TakeAnswer);
    connect(&m_dailyPruning, &QTimer::timeout, this, &CallListWindow::Prune);
    m_dailyPruning.start(kDayMs);

    QSettings& settings = ProgramSettings();
    restoreGeometry(settings.value(QStringLiteral("chiamate/finestra")).toByteArray());
    // Comes after the default widths so that saved ones replace them; with nothing saved yet the
    // restore fails and the defaults stay.
    m_ui->callTable->horizontalHeader()->restoreState(settings.value(QStringLiteral("chiamate/colonne")).toByteArray());
    Prune();
    m_ui->searchBox->setFocus();
}

CallListWindow::~CallListWindow() = default;

void CallListWindow::ApplySettings(const CallSettings& settings)
{
    // Stored before Prune runs, since Prune reads the number of days from m_settings.
    m_settings = settings;
    Prune();
    if (settings.following && !settings.monitorHost.empty()) {
        Follow(MonitorAddress {settings.monitorHost, std::to_string(settings.monitorPort)});
    } else {
        // Stopped before the text is set, because the link's status goes to the same label and
        // could otherwise overwrite it.
        m_link.Stop();
        m_ui->statusLine->setText(QStringLiteral("Monitor delle chiamate non seguito (vedere Impostazioni)"));
    }
}

void CallListWindow::Follow(const MonitorAddress& address)
{
    // Set before the link starts, so that a status the link reports straight away is not covered
    // by this text.
    m_ui->statusLine->setText(
        QStringLiteral("Collegamento al monitor delle chiamate di %1...").arg(QString::fromStdString(address.Text())));
    m_link.Follow(address);
}

void CallListWindow::SetNotifier(Notifier notifier)
{
    m_notifier = std::move(notifier);
}

void CallListWindow::SetProxySource(std::function<CallerLookups::Proxy()> source)
{
    m_lookups.SetProxySource(std::move(source));
}

QTableView* CallListWindow::Table() const
{
    return m_ui->callTable;
}

QString CallListWindow::StatusText() const
{
    return m_ui->statusLine->text();
}

// Saves place and columns each time the window is hidden, closing included: the window object
// lives on after a close, and its destructor saves nothing.
void CallListWindow::hideEvent(QHideEvent* event)
{
    QSettings& settings = ProgramSettings();
    settings.setValue(QStringLiteral("chiamate/finestra"), saveGeometry());
    settings.setValue(QStringLiteral("chiamate/colonne"), m_ui->callTable->horizontalHeader()->saveState());
    settings.sync();
    QWidget::hideEvent(event);
}

void CallListWindow::keyPressEvent(QKeyEvent* event)
{
    // Escape, which none of its controls takes, puts the list away.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Handles one line of the monitor. A line that gives no event, or an event from which the grouping
// yields no call, changes nothing. Otherwise the call's serial decides: an unknown one gets a
// start time and a new store id, a known one updates the row it already has.
void CallListWindow::TakeLine(const QByteArray& line)
{
    const auto event = ReadMonitorEvent(line.toStdString());
    const auto call = event ? m_grouping.Take(*event) : std::nullopt;
    if (!call) {
        return;
    }
    const auto known = m_rows.find(call->serial);
    StoredCall stored;
    if (known == m_rows.end()) {
        stored.startedAt = QDateTime::currentSecsSinceEpoch();
        stored.id = m_store.Add(*call, stored.startedAt);
        m_rows[call->serial] = stored.id;
    } else {
        const StoredCall* before = m_model.Find(known->second);
        if (before != nullptr) {
            // The copy keeps the start time and the holder already found; only the call part is
            // replaced below.
            stored = *before;
        }
        stored.id = known->second;
        m_store.Update(stored.id, *call);
    }
    stored.call = *call;
    m_model.Put(stored);
    emit callsChanged();
    // Inserting into a std::map leaves its iterators valid, so known still tells whether the call
    // was there before this line. Only a call's first event goes on to the lookup and the ring; a
    // call that rings, is answered and ends is therefore looked up once.
    if (known != m_rows.end()) {
        return;
    }
    if (!call->number.empty()) {
        m_lookups.Look(stored.id, call->number);
    }
    if (call->direction == Call::Direction::incoming) {
        Ringing(stored);
    }
}

// Presents a new incoming call. A notification needs both the setting and a notifier; failing
// either, the card comes up. It appears at once with the number alone, and the id kept in
// m_cardOnAnswer brings it up again once the lookup has answered.
void CallListWindow::Ringing(const StoredCall& call)
{
    if (m_settings.openListOnRing && !isVisible()) {
        // Beneath the windows in use: the list is there to be looked at, not typed into.
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        show();
        // Taken back at once, so that a later show() activates the window as usual.
        setAttribute(Qt::WA_ShowWithoutActivating, false);
    }
    if (m_settings.ringShows == RingShows::notification && m_notifier) {
        m_notifier(QStringLiteral("Chiamata in arrivo"), NumberText(call));
        return;
    }
    ShowCardOf(call, true);
    if (!call.call.Withheld()) {
        m_cardOnAnswer.insert(call.id);
    }
}

// Files a lookup's result under its call, for a new ring and for SearchAgain alike. Prune or
// ClearList may have removed the call in the meantime; the answer is then dropped.
void CallListWindow::TakeAnswer(qint64 callId, const CallerName& name)
{
    const StoredCall* row = m_model.Find(callId);
    if (row == nullptr) {
        return;
    }
    StoredCall stored = *row;
    if (name.found) {
        stored.holder = name.contact;
    } else {
        // With no holder found, whatever an earlier search had left is cleared and only the place
        // remains, shown as the town.
        stored.holder = Contact {};
        stored.holder.town = name.place;
    }
    m_store.SetHolder(callId, stored.holder);
    m_model.Put(stored);
    emit callsChanged();
    // Erasing both tests the mark and removes it, so the card comes up again for one answer only;
    // a later SearchAgain changes the row without raising the card.
    if (m_cardOnAnswer.erase(callId) > 0) {
        ShowCardOf(stored, true);
    } else if (m_settings.ringShows == RingShows::notification && m_notifier &&
               stored.call.state == Call::State::ringing) {
        // The second notification of a ring: the first had only the number, this one adds name and
        // town. It is sent only while the call still rings.
        m_notifier(stored.holder.name.empty() ? QStringLiteral("sconosciuto") : FromWindows1252(stored.holder.name),
                   NumberText(stored) +
                       (stored.holder.town.empty() ? QString() : "\n" + FromWindows1252(stored.holder.town)));
    }
}

TForm2& CallListWindow::CardWindow()
{
    if (!m_card) {
        m_card = std::make_unique<TForm2>();
    }
    return *m_card;
}

// Fills the single card that serves all calls, so a new call overwrites what the last one showed.
// Quietly means that it is shown without taking the keyboard.
void CallListWindow::ShowCardOf(const StoredCall& call, bool quietly)
{
    TForm2& card = CardWindow();
    card.SetContact(call.holder);
    // Set after the contact, so that the field ends up with this call's own number, even when no
    // holder is known.
    card.SetCardText(CardField::numtel, ToWindows1252(NumberText(call)));
    if (!quietly) {
        card.ShowCard();
        return;
    }
    // Above the other windows, but the keyboard stays where the user is typing.
    card.setAttribute(Qt::WA_ShowWithoutActivating, true);
    card.show();
    card.raise();
    card.setAttribute(Qt::WA_ShowWithoutActivating, false);
}

// Gives the call of the table's current row, or nullptr when there is none. The row belongs to the
// filter, whose numbering differs from the model's as soon as rows are hidden, hence the way
// through the id.
const StoredCall* CallListWindow::SelectedCall() const
{
    const QModelIndex current = m_ui->callTable->currentIndex();
    if (!current.isValid()) {
        return nullptr;
    }
    return m_model.Find(current.data(CallTableModel::kCallIdRole).toLongLong());
}

void CallListWindow::OpenCard()
{
    RunHandler(this, [this] {
        if (const StoredCall* call = SelectedCall()) {
            ShowCardOf(*call, false);
        }
    });
}

void CallListWindow::CopyNumber()
{
    // A withheld caller has no number to copy; the clipboard then keeps what it held.
    if (const StoredCall* call = SelectedCall(); call != nullptr && !call->call.Withheld()) {
        QApplication::clipboard()->setText(FromWindows1252(call->call.number));
    }
}

void CallListWindow::CopyNameAndAddress()
{
    const StoredCall* call = SelectedCall();
    if (call == nullptr || call->holder.name.empty()) {
        return;
    }
    const Contact& holder = call->holder;
    QStringList lines {FromWindows1252(holder.name)};
    if (!holder.address.empty()) {
        lines << FromWindows1252(holder.address);
    }
    // Trimming drops the joining blank when one part is missing: "20121" and "Milano" give "20121
    // Milano", an empty cap and "Milano" just "Milano".
    lines << FromWindows1252(holder.cap + " " + holder.town).trimmed();
    QApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
}

void CallListWindow::SaveContact()
{
    RunHandler(this, [this] {
        const StoredCall* call = SelectedCall();
        if (call != nullptr) {
            SaveContactFile(this, call->holder);
        }
    });
}

void CallListWindow::SearchAgain()
{
    if (const StoredCall* call = SelectedCall(); call != nullptr && !call->call.Withheld()) {
        m_lookups.Look(call->id, call->call.number);
    }
}

void CallListWindow::ClearList()
{
    RunHandler(this, [this] {
        if (!MessageBox::AskYesNo(this, QStringLiteral("Cancellare tutte le chiamate dell'elenco?"))) {
            return;
        }
        m_store.Clear();
        // These ids name rows that are gone. Without this, a call still under way would go on
        // updating a removed row; now its next event adds it afresh.
        m_rows.clear();
        m_cardOnAnswer.clear();
        m_model.SetCalls({});
        emit callsChanged();
    });
}

// Applies the retention to the store, then rebuilds the model from what is left, so that both hold
// the same calls.
void CallListWindow::Prune()
{
    m_store.Prune(QDateTime::currentSecsSinceEpoch(), m_settings.daysKept);
    std::vector<StoredCall> calls = m_store.All();
    for (StoredCall& stored : calls) {
        // m_rows is keyed by serial, so the store id has to be searched among its values. Calls of
        // this run are left alone, as they may really still be open.
        const bool ofThisRun =
            std::any_of(m_rows.begin(), m_rows.end(), [&](const auto& row) { return row.second == stored.id; });
        // A call that a former run saw open had its end told while no list listened.
        if (!ofThisRun && stored.call.state != Call::State::ended) {
            stored.call.state = Call::State::ended;
            m_store.Update(stored.id, stored.call);
        }
    }
    // Must come before m_rows is trimmed, since the trimming asks the model which ids are left.
    m_model.SetCalls(std::move(calls));
    // A call that retention removed is added afresh should the router still tell of it.
    std::erase_if(m_rows, [this](const auto& row) { return m_model.Find(row.second) == nullptr; });
    emit callsChanged();
}

#include "moc_call_list_window.cpp"
