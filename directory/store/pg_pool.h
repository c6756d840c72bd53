#pragma once

#include "directory/store/pg_connection.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace rubricon::directory {

// One connection per thread that asks, made when first needed and made
// again after it broke, so threads never wait for each other's statements.
class PgPool {
public:
    PgPool(std::string uri, std::chrono::seconds limit);

    // Runs work(connection) on this thread's connection. When that connection
    // turns out to be lost, work runs once more on a fresh one; a second loss,
    // or a failure to connect, reaches the caller.
    template <typename Work>
    auto Run(Work work)
    {
        bool fresh = false;
        PgConnection& first = ForThisThread(fresh);
        try {
            return work(first);
        } catch (const ConnectionLost&) {
            DropForThisThread();
            if (fresh) {
                throw;
            }
        } catch (const StoreError&) {
            DropIfLost();
            throw;
        }
        PgConnection& second = ForThisThread(fresh);
        try {
            return work(second);
        } catch (const StoreError&) {
            DropIfLost();
            throw;
        }
    }

    // This thread's connection, with no second chance: for statements inside a transaction.
    PgConnection& Pinned();

    // Every connection made from now on refuses writes; the ones already made are
    // closed, so call it before any other thread uses the pool.
    void RefuseWrites();

private:
    PgConnection& ForThisThread(bool& fresh);
    void DropForThisThread();
    void DropIfLost();

    std::string m_uri;
    std::chrono::seconds m_limit;
    std::mutex m_mutex;
    std::map<std::thread::id, std::unique_ptr<PgConnection>> m_connections;
    bool m_refuseWrites = false;
};

} // namespace rubricon::directory
