/*
 * Starts the built program as a child process and judges it by what it leaves outside: exit
 * status, error text, call store and settings file. A bad address must end the run with status 2,
 * while a good one must bring the monitor's call into the store. Each test function makes its own
 * temporary folder and passes it as HOME, so runs share no state.
 */
#include "engine/calls/call_store.h"
#include "piped_program.h"
#include "run_program.h"
#include "scoped_temp_folder.h"
#include "scripted_call_monitor.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <cstdlib>

using namespace rubricon;
using namespace rubricon::test;

// rubricon --chiamate HOST:PORT, the built program as a script starts it.
class CallsOptionTest : public QObject {
    Q_OBJECT

private slots:
    void AWrongAddressIsAUsageError_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("told");
        QTest::newRow("no address") << QStringList {"--chiamate"}
                                    << "rubricon: --chiamate vuole HOST[:PORTA] del monitor delle chiamate\n";
        QTest::newRow("a port that is no number")
            << QStringList {"--chiamate", "router:porta"}
            << "rubricon: HOST[:PORTA] del monitor delle chiamate non valido: router:porta\n";
        // Without brackets, the colons of the address cannot be told from the one that would
        // precede a port.
        QTest::newRow("IPv6 without brackets")
            << QStringList {"--chiamate", "fe80::1"}
            << "rubricon: HOST[:PORTA] del monitor delle chiamate non valido: fe80::1\n";
    }

    void AWrongAddressIsAUsageError()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, told);
        const ScopedTempFolder folder(false);
        std::vector<std::string> words;
        for (const QString& argument : arguments) {
            words.push_back(argument.toStdString());
        }
        // Refused before any window: no display is needed.
        const ProgramOutcome outcome =
            RunProgram(RUBRICON_WINDOWED_PROGRAM, words, {"HOME=" + folder.Path()}, folder.Path());
        QCOMPARE(outcome.status, 2);
        // The whole error text is compared, so an extra warning line would fail the test too.
        QCOMPARE(QString::fromStdString(outcome.err), told);
    }

    // The list follows the monitor named for this run and keeps its calls; the saved settings stay as they were.
    void FollowsTheMonitorForThisRunOnly()
    {
        const ScopedTempFolder folder(false);
        const std::string settings = folder.File("config/rubricon/rubricon.ini");
        QVERIFY(QDir().mkpath(QString::fromStdString(folder.File("config/rubricon"))));
        // The saved settings name another host and have following off. The call can therefore
        // reach the store only through the command line, and a run that saved its own address
        // would change these bytes.
        const QByteArray saved = "[chiamate]\nhost=fritz.box\nporta=1012\nattivo=false\n";
        QFile file(QString::fromStdString(settings));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(saved);
        file.close();

        // The field after the connection number 0 is empty, which is how a withheld caller
        // arrives, so Withheld() must be true for the stored call.
        const ScriptedCallMonitor monitor({"16.12.26 09:00:01;RING;0;;5551234;SIP0;\n"});
        // Declared after the folder and the monitor, so it is destroyed before them. Both lookup
        // hosts point at loopback, which keeps the run independent of outside services.
        PipedProgram program(RUBRICON_WINDOWED_PROGRAM, {"--chiamate", "127.0.0.1:" + std::to_string(monitor.Port())},
                             {"HOME=" + folder.Path(), "XDG_DATA_HOME=" + folder.File("dati"),
                              "XDG_CONFIG_HOME=" + folder.File("config"), "XDG_RUNTIME_DIR=" + folder.Path(),
                              "QT_QPA_PLATFORM=offscreen", "RUBRICON_REVERSE_HOST=127.0.0.1:1",
                              "RUBRICON_DIRECTORY_HOST=127.0.0.1:1"},
                             folder.Path());
        const std::string store = folder.File("dati/rubricon/chiamate.sqlite");
        // The file test comes first, so the store is not opened before the program has created it.
        // Each poll opens it afresh to see what has been written since, and the size check guards
        // front(), which is undefined on an empty list.
        QTRY_VERIFY_WITH_TIMEOUT(
            QFile::exists(QString::fromStdString(store)) &&
                [&] {
                    CallStore calls(store);
                    const auto all = calls.All();
                    return all.size() == 1 && all.front().call.Withheld();
                }(),
            60000);
        QCOMPARE(monitor.Accepted(), 1);
        program.Kill();
        // Read only after the program has been stopped, so that anything it wrote to the settings
        // during the run would show up here.
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), saved);
    }
};

// This process opens no window, so a core application is enough; the child gets its own offscreen
// platform from its environment.
QTEST_GUILESS_MAIN(CallsOptionTest)
#include "calls_option_test.moc"
