#include "call_directory.h"
#include "engine/calls/call_store.h"
#include "loopback.h"
#include "run_program.h"
#include "scripted_call_monitor.h"
#include "ui/UnitResults.h"
#include "ui/call_list_window.h"
#include "ui/call_settings.h"
#include "ui/save_dialog.h"
#include "window_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QSettings>
#include <QTableView>
#include <QTest>

#include <cstdlib>

using namespace rubricon;
using namespace rubricon::test;
using rubricon::ui::CallTableModel;

namespace {

// The recorded lines of a router's call monitor: an answered call, a missed
// one, a withheld caller, a malformed line, an outgoing call ended by "#",
// a line cut between two reads, then the connection closed and opened again.
std::vector<std::vector<std::string>> RecordedMonitor()
{
    return {
        {"16.12.26 09:00:01;RING;0;0511234567;5551234;SIP0;\n16.12.26 09:00:05;CONNECT;0;1;0511234567;\n"
         "16.12.26 09:01:05;DISCONNECT;0;60;\n",
         "16.12.26 09:02:00;RING;1;0519999999;5551234;SIP0;\n16.12.26 09:02:20;DISCONNECT;1;0;\n",
         "16.12.26 09:03:00;RING;2;;5551234;SIP0;\n16.12.26 09:03:10;DISCONNECT;2;0;\n",
         "\x1B]0;titolo\x07;RING;;;;\n16.12.26 09:04:00;CALL;3;0;5551234;0612345678#;SIP0;\n"
         "16.12.26 09:04:05;CONNECT;3;0;0612345678;\n",
         "16.12.26 09:05:00;RI", "NG;4;3471234567;5551234;SIP0;\n"},
        {"16.12.26 09:06:00;DISCONNECT;3;55;\n16.12.26 09:06:01;DISCONNECT;4;0;\n"
         "16.12.26 09:07:00;RING;0;3471111111;5551234;SIP0;\n"},
    };
}

// Each row of the table as its cells between "|", top to bottom.
QStringList Rows(const QTableView* table)
{
    QStringList rows;
    const QAbstractItemModel* model = table->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        QStringList cells;
        for (int column = 0; column < model->columnCount(); ++column) {
            cells << model->index(row, column).data().toString();
        }
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

const QStringList kExpectedRows {
    "16.12.26 09:07:00|Squilla|3471111111||cellulare|",
    "16.12.26 09:05:00|Persa|3471234567|D'Amico Niccolò|San Donà di Piave (VE)|",
    "16.12.26 09:04:00|Uscita|0612345678||Roma|0:55",
    "16.12.26 09:03:00|Persa|Numero nascosto|||",
    "16.12.26 09:02:00|Persa|0519999999||Bologna|",
    "16.12.26 09:00:01|Entrata|0511234567|Bianchi Laura|Bologna (BO)|1:00",
};

// The same once the list has closed and opened again.
const QStringList kAfterRestart = [] {
    QStringList rows = kExpectedRows;
    rows[0] = "16.12.26 09:07:00|Persa|3471111111||cellulare|";
    return rows;
}();

} // namespace

// The call list fed by a call monitor on 127.0.0.1 replaying recorded
// lines, its callers looked up in a real rubricon-directory.
class CallListWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("XDG_DATA_HOME", m_scope.TempFile(QStringLiteral("dati")).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_scope.TempFile(QStringLiteral("config")).toUtf8());
        m_directory = std::make_unique<CallDirectory>(RUBRICON_DIRECTORY_PROGRAM,
                                                      RUBRICON_FIXTURES_DIR "/call_list_directory.csv");
        m_hosts = Hosts {m_directory->HostPort(), m_directory->HostPort()};
    }

    void ShowsEachRecordedCall()
    {
        ScriptedCallMonitor monitor(ScriptedCallMonitor::InPieces {}, RecordedMonitor());
        CallListWindow window(m_hosts, CallStorePath());
        window.show();
        window.Follow(MonitorAddress {"127.0.0.1", std::to_string(monitor.Port())});
        QTRY_COMPARE_WITH_TIMEOUT(Rows(window.Table()), kExpectedRows, 60000);
        QCOMPARE(monitor.Accepted(), 2);
        // A picture of it for the note and the README.
        if (const QString shots = QString::fromLocal8Bit(qgetenv("RUBRICON_SHOTS")); !shots.isEmpty()) {
            QDir().mkpath(shots);
            window.resize(900, 300);
            QVERIFY(window.grab().save(shots + QStringLiteral("/chiamate.png")));
        }
        QVERIFY(window.StatusText().startsWith(QStringLiteral("Collegato al monitor delle chiamate di 127.0.0.1:")));
        // Missed calls are marked by more than colour: the word, and bold type.
        const QModelIndex missed = window.Table()->model()->index(1, CallTableModel::number);
        QVERIFY(missed.data(Qt::FontRole).value<QFont>().bold());
        QCOMPARE(missed.data(Qt::AccessibleTextRole).toString(), QStringLiteral("3471234567 (persa)"));

        // The last ring brought up its card, with the number while the name is unknown.
        TForm2* card = window.Card();
        QVERIFY(card != nullptr);
        QVERIFY(card->isVisible());
        QTRY_COMPARE(qobject_cast<QLineEdit*>(Child(card, "numtel"))->text(), QStringLiteral("3471111111"));
    }

    // A router that refuses: the status line says so, why, and at what time the list tries again.
    void TheStatusLineTellsWhyAndWhen()
    {
        CallListWindow window(m_hosts, CallStorePath());
        const int port = FreeLoopbackPort();
        window.Follow(MonitorAddress {"127.0.0.1", std::to_string(port)});
        const QRegularExpression told(
            QStringLiteral(
                "^Il monitor delle chiamate di 127\\.0\\.0\\.1:%1 non risponde \\(.+\\); nuovo tentativo alle "
                "\\d\\d:\\d\\d:\\d\\d$")
                .arg(port));
        QTRY_VERIFY_WITH_TIMEOUT(told.match(window.StatusText()).hasMatch(), 60000);
        // Settings that follow nothing stop following and say so.
        window.ApplySettings(ui::CallSettings {});
        QCOMPARE(window.StatusText(), QStringLiteral("Monitor delle chiamate non seguito (vedere Impostazioni)"));
    }

    // The call that was ringing when the list closed never heard its end: it stays as missed.
    void TheListSurvivesARestart()
    {
        CallListWindow window(m_hosts, CallStorePath());
        QCOMPARE(Rows(window.Table()), kAfterRestart);
    }

    void FilterAndSearch()
    {
        CallListWindow window(m_hosts, CallStorePath());
        auto* search = qobject_cast<QLineEdit*>(Child(&window, "searchBox"));
        auto* missedOnly = qobject_cast<QAbstractButton*>(Child(&window, "missedOnly"));
        missedOnly->setChecked(true);
        QCOMPARE(Rows(window.Table()),
                 (QStringList {kAfterRestart[0], kAfterRestart[1], kAfterRestart[3], kAfterRestart[4]}));
        search->setText(QStringLiteral("bologna"));
        QCOMPARE(Rows(window.Table()), (QStringList {kAfterRestart[4]}));
        missedOnly->setChecked(false);
        QCOMPARE(Rows(window.Table()), (QStringList {kAfterRestart[4], kAfterRestart[5]}));
        search->setText(QStringLiteral("nascosto"));
        QCOMPARE(Rows(window.Table()), (QStringList {kAfterRestart[3]}));
        search->clear();
        QCOMPARE(Rows(window.Table()), kAfterRestart);
    }

    // The clipboard is written only by the explicit actions.
    void CopiesOnlyWhenAsked()
    {
        CallListWindow window(m_hosts, CallStorePath());
        QApplication::clipboard()->setText(QStringLiteral("prima"));
        window.show();
        QTableView* table = window.Table();
        table->setFocus();
        table->setCurrentIndex(table->model()->index(5, 0));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("prima"));
        window.CopyNumber();
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0511234567"));
        window.CopyNameAndAddress();
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("Bianchi Laura\nVia Garibaldi 15\n40124 Bologna (BO)"));
        // A withheld caller has no number to copy.
        table->setCurrentIndex(table->model()->index(3, 0));
        window.CopyNumber();
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("Bianchi Laura\nVia Garibaldi 15\n40124 Bologna (BO)"));
        QStringList actions;
        for (const QAction* action : window.ContextMenu()->actions()) {
            actions << action->text();
        }
        QCOMPARE(actions, (QStringList {"Apri &scheda", "Copia &numero", "Copia nominativo e &indirizzo",
                                        "Salva &contatto...", "Ce&rca di nuovo"}));
    }

    // The holder goes out as a vCard where the save dialog says.
    void SavesTheContact()
    {
        CallListWindow window(m_hosts, CallStorePath());
        QTableView* table = window.Table();
        table->setCurrentIndex(table->model()->index(1, 0));
        const QString path = m_scope.TempFile(QStringLiteral("contatto.vcf"));
        ui::SaveDialog::SetNextAnswer(path);
        window.SaveContact();
        QCOMPARE(ui::SaveDialog::LastAskedName(), QStringLiteral("D'Amico Niccolò.vcf"));
        const QByteArray card = ReadWholeFile(path);
        QVERIFY(card.startsWith("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:D'Amico Niccolò\r\n"));
        QVERIFY(card.contains("\r\nTEL;VALUE=uri:tel:+393471234567\r\n"));
        QVERIFY(card.contains("\r\nADR:;;Via dell'Orto 21;San Donà di Piave;VE;30027;Italia\r\n"));
        // A cancelled dialog writes nothing.
        ui::SaveDialog::SetNextAnswer(std::nullopt);
        window.SaveContact();
        QCOMPARE(m_scope.messages.size(), 0);
    }

    // Ctrl+S on the caller's card writes the caller as the list's own
    // «Salva contatto» does, and a real vCard reader reads the same fields back.
    void TheCardSavesTheContactOnCtrlS()
    {
        CallListWindow window(m_hosts, CallStorePath());
        QTableView* table = window.Table();
        table->setCurrentIndex(table->model()->index(1, 0));
        window.OpenCard();
        QWidget* card = window.Card();
        QVERIFY(card != nullptr);
        card->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(card));
        const QString path = m_scope.TempFile(QStringLiteral("scheda.vcf"));
        ui::SaveDialog::SetNextAnswer(path);
        QTest::keyClick(Child(card, "nominativo"), Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ui::SaveDialog::LastAskedName(), QStringLiteral("D'Amico Niccolò.vcf"));
        const auto read = RunProgram("/usr/bin/python3", {RUBRICON_READ_VCARD_SCRIPT, path.toStdString()},
                                     {"LANG=C.UTF-8"}, QDir::tempPath().toStdString());
        QCOMPARE(read.status, 0);
        QCOMPARE(QString::fromStdString(read.out),
                 QStringLiteral("VERSION=4.0\n"
                                "FN=D'Amico Niccolò\n"
                                "N=D'Amico Niccolò\n"
                                "ADR=Via dell'Orto 21|San Donà di Piave|VE|30027|Italia\n"
                                "TEL=tel:+393471234567|uri\n"));
        // The same action is on the card's context menu.
        QStringList actions;
        for (const QAction* action : card->actions()) {
            actions << action->text() + " " + action->shortcut().toString();
        }
        QCOMPARE(actions, QStringList {"Salva &contatto... Ctrl+S"});
        QCOMPARE(card->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(m_scope.messages.size(), 0);
    }

    // Enter on a call opens its card, from the keyboard alone.
    void EnterOpensTheCard()
    {
        CallListWindow window(m_hosts, CallStorePath());
        window.show();
        QTableView* table = window.Table();
        table->setFocus();
        table->setCurrentIndex(table->model()->index(5, 0));
        QTest::keyClick(table, Qt::Key_Return);
        QVERIFY(window.Card() != nullptr);
        QTRY_VERIFY(window.Card()->isVisible());
        QCOMPARE(qobject_cast<QLineEdit*>(Child(window.Card(), "nominativo"))->text(), QStringLiteral("BIANCHI LAURA"));
        QCOMPARE(qobject_cast<QLineEdit*>(Child(window.Card(), "numtel"))->text(), QStringLiteral("0511234567"));
        // Escape puts the list away.
        QTest::keyClick(table, Qt::Key_Escape);
        QTRY_VERIFY(!window.isVisible());
    }

    void RemembersSizeAndColumns()
    {
        {
            CallListWindow window(m_hosts, CallStorePath());
            window.show();
            window.resize(900, 500);
            window.Table()->horizontalHeader()->resizeSection(CallTableModel::name, 321);
            window.Table()->horizontalHeader()->moveSection(CallTableModel::town, 0);
            window.hide();
        }
        CallListWindow again(m_hosts, CallStorePath());
        again.show();
        QCOMPARE(again.size(), QSize(900, 500));
        QCOMPARE(again.Table()->horizontalHeader()->sectionSize(CallTableModel::name), 321);
        QCOMPARE(again.Table()->horizontalHeader()->visualIndex(CallTableModel::town), 0);
    }

    // "Svuota elenco" asks first, then leaves nothing of the calls.
    void ClearingAsksThenEmptiesTheList()
    {
        CallListWindow window(m_hosts, CallStorePath());
        ui::MessageBox::AnswerNextQuestion(false);
        window.ClearList();
        QCOMPARE(m_scope.messages.size(), 1);
        QCOMPARE(m_scope.messages.last().text, QStringLiteral("Cancellare tutte le chiamate dell'elenco?"));
        QCOMPARE(Rows(window.Table()), kAfterRestart);
        ui::MessageBox::AnswerNextQuestion(true);
        window.ClearList();
        QCOMPARE(Rows(window.Table()), QStringList {});
        QVERIFY(!ReadWholeFile(QString::fromStdString(CallStorePath())).contains("0511234567"));
        CallListWindow again(m_hosts, CallStorePath());
        QCOMPARE(Rows(again.Table()), QStringList {});
    }

private:
    WindowTestScope m_scope;
    std::unique_ptr<CallDirectory> m_directory;
    Hosts m_hosts;
};

QTEST_MAIN(CallListWindowTest)
#include "call_list_window_test.moc"
