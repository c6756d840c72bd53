#include "directory/store/pg_pool.h"

#include <utility>

namespace rubricon::directory {

PgPool::PgPool(std::string uri, std::chrono::seconds limit) : m_uri(std::move(uri)), m_limit(limit) {}

PgConnection& PgPool::ForThisThread(bool& fresh)
{
    std::unique_lock lock(m_mutex);
    std::unique_ptr<PgConnection>& connection = m_connections[std::this_thread::get_id()];
    fresh = !connection;
    if (connection) {
        return *connection;
    }
    const bool refuseWrites = m_refuseWrites;
    // Connecting can take up to the limit: other threads go on meanwhile.
    lock.unlock();
    auto made = std::make_unique<PgConnection>(m_uri, m_limit);
    if (refuseWrites) {
        made->Execute("SELECT set_config('default_transaction_read_only', 'on', false)");
    }
    lock.lock();
    PgConnection& held = *made;
    m_connections[std::this_thread::get_id()] = std::move(made);
    return held;
}

PgConnection& PgPool::Pinned()
{
    bool fresh = false;
    PgConnection& connection = ForThisThread(fresh);
    if (!connection.Usable()) {
        DropForThisThread();
        return ForThisThread(fresh);
    }
    return connection;
}

void PgPool::DropForThisThread()
{
    std::unique_ptr<PgConnection> dropped;
    std::lock_guard lock(m_mutex);
    const auto found = m_connections.find(std::this_thread::get_id());
    if (found != m_connections.end()) {
        dropped = std::move(found->second);
        m_connections.erase(found);
    }
}

void PgPool::DropIfLost()
{
    std::lock_guard lock(m_mutex);
    const auto found = m_connections.find(std::this_thread::get_id());
    if (found != m_connections.end() && found->second && !found->second->Usable()) {
        m_connections.erase(found);
    }
}

void PgPool::RefuseWrites()
{
    std::lock_guard lock(m_mutex);
    m_refuseWrites = true;
    m_connections.clear();
}

} // namespace rubricon::directory
