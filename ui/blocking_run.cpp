#include "ui/blocking_run.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>

#include <exception>
#include <thread>

namespace rubricon::ui {

namespace {

bool g_running = false;

// The busy cursor and the running flag last exactly as long as the exchange.
class RunningScope {
public:
    RunningScope()
    {
        g_running = true;
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;
    ~RunningScope()
    {
        QApplication::restoreOverrideCursor();
        g_running = false;
    }
};

} // namespace

void RunWithoutInput(const std::function<void()>& exchange)
{
    const RunningScope running;
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            exchange();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued, so the loop ends even when the exchange finishes before it starts.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    if (failure) {
        std::rethrow_exception(failure);
    }
}

bool IsRunning()
{
    return g_running;
}

} // namespace rubricon::ui
