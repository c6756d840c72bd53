#include "call_directory.h"
#include "engine/calls/call_store.h"
#include "scripted_call_monitor.h"
#include "ui/UnitResults.h"
#include "ui/call_list_window.h"
#include "window_test_support.h"
#include "x_window_manager.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QTableView>
#include <QTest>

using namespace rubricon;
using namespace rubricon::test;

// A ring under openbox while another program has the keyboard: the card
// comes up above every window, and the keyboard stays with the other program.
class CallRingFocusTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_scope.TempFile(QStringLiteral("dati")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_scope.TempFile(QStringLiteral("config")).toUtf8());
        QTRY_VERIFY_WITH_TIMEOUT(m_manager.Runs(), 20000);
    }

    void TheCardDoesNotTakeTheKeyboard()
    {
        const CallDirectory directory(RUBRICON_DIRECTORY_PROGRAM, RUBRICON_FIXTURES_DIR "/call_list_directory.csv");
        CallListWindow list(Hosts {directory.HostPort(), directory.HostPort()}, CallStorePath());
        list.resize(760, 300);
        list.show();
        QTRY_VERIFY_WITH_TIMEOUT(m_manager.Stacking().contains(list.winId()), 20000);

        // Another program, which openbox gives the keyboard as it maps it.
        const QList<WId> before = m_manager.Stacking();
        QProcess other;
        other.start(QStringLiteral("xmessage"), {QStringLiteral("un altro programma")});
        QVERIFY(other.waitForStarted());
        WId otherWindow = 0;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const WId window : m_manager.Stacking()) {
                    if (!before.contains(window) && m_manager.ActiveWindow() == window) {
                        otherWindow = window;
                    }
                }
                return otherWindow != 0;
            }(),
            20000);

        const ScriptedCallMonitor monitor({"16.12.26 09:00:01;RING;0;0511234567;5551234;SIP0;\n"});
        list.Follow(MonitorAddress {"127.0.0.1", std::to_string(monitor.Port())});
        QTRY_VERIFY_WITH_TIMEOUT(list.Card() != nullptr && list.Card()->isVisible(), 60000);
        TForm2* card = list.Card();
        const WId cardWindow = card->winId();
        // Above every other window, the other program's too.
        QTRY_VERIFY_WITH_TIMEOUT(!m_manager.Stacking().isEmpty() && m_manager.Stacking().last() == cardWindow, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(qobject_cast<QLineEdit*>(Child(card, "nominativo"))->text(),
                                  QStringLiteral("BIANCHI LAURA"), 60000);
        // The name came and the card was shown again: still the keyboard stayed where it was.
        QCoreApplication::processEvents();
        QCOMPARE(m_manager.ActiveWindow(), otherWindow);
        QVERIFY(QApplication::focusWindow() != card->windowHandle());
        QVERIFY(!card->isActiveWindow());

        // A picture of the card for the note.
        const QString shots = QString::fromLocal8Bit(qgetenv("RUBRICON_SHOTS"));
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            QVERIFY(card->grab().save(shots + QStringLiteral("/scheda-squillo.png")));
        }
        other.kill();
        other.waitForFinished();
    }

private:
    WindowTestScope m_scope;
    XWindowManager m_manager;
};

QTEST_MAIN(CallRingFocusTest)
#include "call_ring_focus_test.moc"
