#pragma once

#include "engine/calls/monitor_follower.h"

#include <QDateTime>
#include <QObject>

#include <memory>
#include <thread>

namespace rubricon::ui {

// The router's call monitor followed on a thread of its own; its lines and
// the state of the connection arrive as signals on the window's thread.
class MonitorLink : public QObject {
    Q_OBJECT

public:
    explicit MonitorLink(QObject* parent = nullptr);
    ~MonitorLink() override;

    // Follows address from now on, in place of any monitor followed before.
    void Follow(const MonitorAddress& address);
    void Stop();

signals:
    void lineRead(const QByteArray& line);
    // The status line's text, in Italian.
    void statusChanged(const QString& text);

private:
    std::unique_ptr<MonitorFollower> m_follower;
    std::thread m_thread;
};

// What the status line says of the monitor at address after status; a
// wait ends at the clock time now + wait.
QString MonitorStatusText(const MonitorAddress& address, const MonitorStatus& status, const QDateTime& now);

} // namespace rubricon::ui
