/*
 * Runs a MonitorFollower on a worker thread and brings what it reports back as Qt signals.
 * Follow() builds the follower with two handlers and starts the thread; each handler copies its
 * data into a queued call, which the event loop of this object's thread turns into lineRead or
 * statusChanged. Stop() ends the follower and joins the thread, and both Follow() and the
 * destructor go through it.
 */
#include "ui/monitor_link.h"

#include "lookup/output/system_text.h"

#include <QMetaObject>

namespace rubricon::ui {

QString MonitorStatusText(const MonitorAddress& address, const MonitorStatus& status, const QDateTime& now)
{
    const QString where = QString::fromStdString(address.Text());
    const QString why = QString::fromStdString(lookup::SystemErrorText(status.error));
    switch (status.kind) {
    case MonitorStatus::Kind::connected: return QStringLiteral("Collegato al monitor delle chiamate di %1").arg(where);
    case MonitorStatus::Kind::unreachable:
        return QStringLiteral("Il monitor delle chiamate di %1 non risponde (%2)").arg(where, why);
    case MonitorStatus::Kind::lineTooLong:
        return QStringLiteral("Il monitor delle chiamate di %1 ha mandato una riga di oltre %2 KB: connessione chiusa")
            .arg(where)
            .arg(kLongestMonitorLine / 1024);
    case MonitorStatus::Kind::dropped:
        return QStringLiteral("Connessione al monitor delle chiamate di %1 interrotta (%2)").arg(where, why);
    case MonitorStatus::Kind::waiting:
        return QStringLiteral("Non collegato al monitor delle chiamate di %1; nuovo tentativo alle %2")
            .arg(where, now.addSecs(status.wait.count()).toString(QStringLiteral("HH:mm:ss")));
    }
    return {};
}

MonitorLink::MonitorLink(QObject* parent) : QObject(parent) {}

MonitorLink::~MonitorLink()
{
    Stop();
}

void MonitorLink::Follow(const MonitorAddress& address)
{
    // Assigning to a std::thread that is still joinable ends the program, so the earlier one is
    // joined first.
    Stop();
    // The handlers run on the follower's thread: what they tell crosses to this object's thread queued.
    m_follower = std::make_unique<MonitorFollower>(
        address,
        [this](const std::string& line) {
            QMetaObject::invokeMethod(
                this, [this, bytes = QByteArray::fromStdString(line)] { emit lineRead(bytes); }, Qt::QueuedConnection);
        },
        [this, address, reason = QString()](const MonitorStatus& status) mutable {
            const QDateTime now = QDateTime::currentDateTime();
            QString text = MonitorStatusText(address, status, now);
            // The wait is told with the reason for it, which the line shows until then.
            if (status.kind == MonitorStatus::Kind::waiting && !reason.isEmpty()) {
                // Only the part from the semicolon on is taken from the waiting text: a kept "...
                // non risponde (...)" becomes "... non risponde (...); nuovo tentativo alle
                // 10:15:30".
                text = reason + text.mid(text.indexOf(QLatin1Char(';')));
            }
            // Connecting or waiting clears the reason, so a wait with no new failure before it
            // shows its own full text.
            reason = status.kind == MonitorStatus::Kind::connected || status.kind == MonitorStatus::Kind::waiting
                         ? QString()
                         : text;
            QMetaObject::invokeMethod(
                this, [this, text] { emit statusChanged(text); }, Qt::QueuedConnection);
        });
    m_thread = std::thread([follower = m_follower.get()] { follower->Run(); });
}

void MonitorLink::Stop()
{
    if (!m_follower) {
        return;
    }
    m_follower->Stop();
    // The thread uses the follower through a bare pointer, so it has to be joined before the
    // follower is destroyed.
    m_thread.join();
    m_follower.reset();
}

} // namespace rubricon::ui
