#include "ui/caller_lookups.h"

#include "engine/http/exchange_deadline.h"
#include "engine/lookup/lookup_engine.h"
#include "engine/platform/platform.h"
#include "engine/platform/temp_files.h"
#include "engine/text/errors.h"
#include "lookup/lookups/whole_number.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <mutex>
#include <thread>

namespace rubricon::ui {

namespace {

// More calls than a home has lines, ringing at once.
constexpr int kMostLookupsAtOnce = 16;

// The engine's front end on a lookup thread: the call list shows only the answer.
class QuietPort : public WindowPort {
public:
    void SetStatusPanel(const std::string&) override {}
    void ShowInformation(const std::string&) override {}
    void OpenAddress(const std::string&) override {}
    void RunBlocking(const std::function<void()>& exchange) override { exchange(); }
};

} // namespace

CallerName LookUpCaller(const Hosts& hosts, const std::string& proxyHost, int proxyPort,
                        std::chrono::milliseconds bound, const std::string& number)
{
    const auto started = std::chrono::steady_clock::now();
    CallerName name;
    lookup::WholeNumber whole;
    try {
        whole = lookup::SplitWholeNumber(number);
    } catch (const Error&) {
        // A foreign or unusable number is never sent to the site.
        return name;
    }
    name.place = whole.type == "mobile" ? std::string("cellulare") : whole.district;
    const ProcessTempFolder temp;
    QuietPort port;
    LookupEngine engine(port, hosts, temp.Path().empty() ? TempDirectory() : temp.Path());
    // The call list never checks for a new version: the main window does.
    engine.State().UpdateChecked = true;
    if (proxyPort != 0) {
        engine.State().ProxyHost = proxyHost;
        engine.State().ProxyPort = proxyPort;
    }
    try {
        const http::ExchangeDeadline deadline(started + bound);
        const ReversePage page = engine.ReverseLookup(whole.prefix, whole.number);
        name.found = page.hadResult && !page.contact.name.empty();
        name.contact = page.contact;
    } catch (const Error&) {
        // Not listed, not reached or not in time: the list shows the number's place instead.
    }
    engine.ShutDown();
    return name;
}

struct CallerLookups::Mailbox {
    std::mutex mutex;
    CallerLookups* owner = nullptr;
    std::atomic<int> running {0};
};

CallerLookups::CallerLookups(Hosts hosts, std::chrono::milliseconds bound, QObject* parent)
    : QObject(parent), m_hosts(std::move(hosts)), m_bound(bound), m_mailbox(std::make_shared<Mailbox>())
{
    qRegisterMetaType<CallerName>();
    m_mailbox->owner = this;
}

CallerLookups::~CallerLookups()
{
    const std::lock_guard lock(m_mailbox->mutex);
    m_mailbox->owner = nullptr;
}

void CallerLookups::SetProxySource(std::function<Proxy()> source)
{
    m_proxySource = std::move(source);
}

void CallerLookups::Look(std::int64_t callId, const std::string& number)
{
    // A flood of rings, from a router gone wrong or a stranger on its network, gets no more threads.
    if (m_mailbox->running >= kMostLookupsAtOnce) {
        return;
    }
    ++m_mailbox->running;
    const Proxy proxy = m_proxySource ? m_proxySource() : Proxy {};
    // Detached: a lookup ends within the bound, and its answer finds the mailbox closed once the list is gone.
    std::thread([mailbox = m_mailbox, hosts = m_hosts, proxy, bound = m_bound, callId, number] {
        const CallerName name = LookUpCaller(hosts, proxy.host, proxy.port, bound, number);
        --mailbox->running;
        const std::lock_guard lock(mailbox->mutex);
        if (CallerLookups* owner = mailbox->owner) {
            QMetaObject::invokeMethod(
                owner, [owner, callId, name] { emit owner->answered(callId, name); }, Qt::QueuedConnection);
        }
    }).detach();
}

} // namespace rubricon::ui
