/*
 * Checks from the caller's side how RunWithoutInput treats the work it is given. The work runs on
 * a second thread while the window thread, under a wait cursor, goes on handling queued calls. The
 * call returns once the work has ended, and an exception thrown there is rethrown to the caller,
 * with IsRunning and the cursor back to their idle state.
 */
#include "ui/blocking_run.h"

#include <QApplication>
#include <QMetaObject>
#include <QTest>

#include <atomic>
#include <stdexcept>
#include <thread>

using rubricon::ui::IsRunning;
using rubricon::ui::RunWithoutInput;

class BlockingRunTest : public QObject {
    Q_OBJECT

private slots:
    // The exchange waits for a call queued to the window thread: it can only
    // end if the windows' event loop keeps running meanwhile.
    void windowsKeepRunningEventsDuringTheExchange()
    {
        // Atomic because the window thread sets it while the exchange thread spins on it. The
        // plain flags are written before it and read only after RunWithoutInput returns.
        std::atomic<bool> served = false;
        std::thread::id exchangeThread;
        bool busyCursor = false;
        bool running = false;
        // Created on the window thread, so the queued call runs there and not on the exchange
        // thread that posts it.
        QObject context;
        RunWithoutInput([&] {
            exchangeThread = std::this_thread::get_id();
            QMetaObject::invokeMethod(
                &context,
                [&] {
                    busyCursor = QApplication::overrideCursor() != nullptr &&
                                 QApplication::overrideCursor()->shape() == Qt::WaitCursor;
                    running = IsRunning();
                    served = true;
                },
                Qt::QueuedConnection);
            while (!served) {
                std::this_thread::yield();
            }
        });
        QVERIFY(exchangeThread != std::this_thread::get_id());
        QVERIFY(busyCursor);
        QVERIFY(running);
        QVERIFY(!IsRunning());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void anExchangeThatEndsAtOnceStillReturns()
    {
        bool ran = false;
        RunWithoutInput([&] { ran = true; });
        QVERIFY(ran);
    }

    void whatTheExchangeThrowsReachesTheCaller()
    {
        try {
            RunWithoutInput([] { throw std::runtime_error("persa"); });
            QFAIL("no error");
        } catch (const std::runtime_error& error) {
            QCOMPARE(QByteArray(error.what()), QByteArray("persa"));
        }
        QVERIFY(!IsRunning());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
};

QTEST_MAIN(BlockingRunTest)
#include "blocking_run_test.moc"
