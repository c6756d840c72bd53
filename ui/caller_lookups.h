#pragma once

#include "engine/lookup/hosts.h"
#include "engine/pages/contact.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace rubricon::ui {

// What the call list learnt of a caller; texts in Windows-1252.
struct CallerName {
    // The directory's holder, when it knows one.
    bool found = false;
    Contact contact;
    // Otherwise the number's district, or "cellulare", from the offline number data; may be empty.
    std::string place;
};

// Reverse lookups of the call list's numbers, the main window's own, each
// on a thread of its own so that neither the windows nor another call wait
// for it; each ends within the bound, and past 16 at once a number is not
// looked up. The answer comes as a signal on this
// object's thread; one that comes after the object is gone is dropped.
class CallerLookups : public QObject {
    Q_OBJECT

public:
    CallerLookups(Hosts hosts, std::chrono::milliseconds bound, QObject* parent = nullptr);
    ~CallerLookups() override;

    // The proxy that the main window's editor set: host and port, port 0 for none.
    struct Proxy {
        std::string host;
        int port = 0;
    };
    // Asked at each lookup, on this object's thread, so that a proxy set meanwhile counts.
    void SetProxySource(std::function<Proxy()> source);
    void Look(std::int64_t callId, const std::string& number);

signals:
    void answered(qint64 callId, const rubricon::ui::CallerName& name);

private:
    struct Mailbox;
    const Hosts m_hosts;
    const std::chrono::milliseconds m_bound;
    std::function<Proxy()> m_proxySource;
    std::shared_ptr<Mailbox> m_mailbox;
};

// Who holds number, asked through an engine of its own in a temporary folder of its own.
CallerName LookUpCaller(const Hosts& hosts, const std::string& proxyHost, int proxyPort,
                        std::chrono::milliseconds bound, const std::string& number);

} // namespace rubricon::ui

Q_DECLARE_METATYPE(rubricon::ui::CallerName)
