/*
 * Checks what the user gets to read when a window's handler throws, and what a plain information
 * box holds. A recorder set before each test collects the boxes into a list instead of opening
 * them, so nothing waits for a click. The table-driven test throws one of three exception types
 * through RunHandler and compares icon, caption, text and owner with the row's expectation.
 */
#include "engine/build_config.h"
#include "engine/text/errors.h"
#include "ui/handler_guard.h"
#include "ui/message_box.h"

#include <QTest>
#include <QWidget>

#include <stdexcept>

using rubricon::ui::MessageBox;
using rubricon::ui::RunHandler;
using rubricon::ui::ShownMessage;

class HandlerGuardTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each data row too, so a row starts with an empty list.
    void init() { MessageBox::RecordInsteadOfShowing(&m_shown); }
    void cleanup()
    {
        // The recorder holds a pointer to m_shown, so it is taken away before the list is emptied.
        MessageBox::RecordInsteadOfShowing(nullptr);
        m_shown.clear();
    }

    void errorBoxText_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("shown");
        // The values 0, 1 and 2 must keep this order: errorBoxText compares kind with 0 and 1 and
        // treats the rest as standard.
        enum { error, ioError, standard };
        QTest::newRow("ends in a letter: full stop added")
            << int(error) << QByteArray("Numero di telefono non specificato")
            << QStringLiteral("Numero di telefono non specificato.");
        QTest::newRow("ends in '!': unchanged")
            << int(error) << QByteArray("Porta del proxy non valida!") << QStringLiteral("Porta del proxy non valida!");
        QTest::newRow("ends in '.': unchanged")
            << int(error) << QByteArray("Il servizio non \xE8 al momento disponibile. Riprovare pi\xF9 tardi.")
            << QStringLiteral("Il servizio non è al momento disponibile. Riprovare più tardi.");
        QTest::newRow("Windows-1252 letters shown as such")
            << int(error) << QByteArray("Il campo Localit\xE0 non pu\xF2 essere vuoto")
            << QStringLiteral("Il campo Località non può essere vuoto.");
        // No full stop is added here, as there is no last letter for it to follow.
        QTest::newRow("empty message: empty box") << int(error) << QByteArray() << QString();
        // For the ioError rows the message column carries a number as text: "103" goes through
        // toInt and comes back as "I/O error 103.".
        QTest::newRow("I/O error 103 gets its full stop")
            << int(ioError) << QByteArray("103") << QStringLiteral("I/O error 103.");
        QTest::newRow("I/O error 2") << int(ioError) << QByteArray("2") << QStringLiteral("File not found.");
        QTest::newRow("any standard exception")
            << int(standard) << QByteArray("bad thing") << QStringLiteral("bad thing.");
    }

    void errorBoxText()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, message);
        QFETCH(QString, shown);
        QWidget window;
        RunHandler(&window, [&] {
            if (kind == 0) {
                throw rubricon::Error(message.toStdString());
            }
            if (kind == 1) {
                throw rubricon::IoError(message.toInt());
            }
            throw std::runtime_error(message.toStdString());
        });
        // QCOMPARE leaves the function on failure, so the m_shown[0] lines below run only when
        // there is an entry.
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown[0].icon, QMessageBox::Critical);
        QCOMPARE(m_shown[0].caption, QString::fromLatin1(rubricon::kApplicationTitle));
        QCOMPARE(m_shown[0].text, shown);
        // Over the window whose handler failed, not over whichever is active.
        QCOMPARE(m_shown[0].owner, &window);
    }

    void aHandlerWithoutErrorShowsNothing()
    {
        // Without this flag the test would also pass if RunHandler never called the handler.
        bool ran = false;
        RunHandler(nullptr, [&] { ran = true; });
        QVERIFY(ran);
        QVERIFY(m_shown.isEmpty());
    }

    void informationMessage()
    {
        QWidget window;
        MessageBox::ShowInformation(&window, QStringLiteral("Non sono disponibili aggiornamenti."));
        QCOMPARE(m_shown.size(), 1);
        QCOMPARE(m_shown[0].icon, QMessageBox::Information);
        QCOMPARE(m_shown[0].caption, QStringLiteral("Information"));
        QCOMPARE(m_shown[0].text, QStringLiteral("Non sono disponibili aggiornamenti."));
        QCOMPARE(m_shown[0].owner, &window);
    }

private:
    QList<ShownMessage> m_shown;
};

QTEST_MAIN(HandlerGuardTest)
#include "handler_guard_test.moc"
