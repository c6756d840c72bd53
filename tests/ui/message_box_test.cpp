#include "engine/build_config.h"
#include "program_windows.h"
#include "ui/save_dialog.h"
#include "x_window_manager.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <functional>

using rubricon::ui::MessageBox;
using rubricon::ui::SaveDialog;
using namespace rubricon::test;
using namespace std::chrono_literals;

namespace {

// How a modal box or dialog stood while it was open.
struct OpenDialog {
    bool seen = false;
    WId id = 0;
    QList<WId> stacking; // bottom to top, as the window manager had it
    int captionSpace = 0; // what the title bar left for the caption
    QString text;
};

// Runs open, which brings up a modal box or dialog, and waits until the
// window manager shows it in front of every shown window of the program, or
// gives up after a while; notes how it stood, then closes it.
OpenDialog WhileOpen(XWindowManager& manager, const QList<QWidget*>& programWindows, const std::function<void()>& open)
{
    OpenDialog seen;
    const QDeadlineTimer giveUp(20s);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        seen.seen = true;
        seen.id = dialog->winId();
        seen.stacking = manager.Stacking();
        // Framed, too: its title bar laid out.
        seen.captionSpace = manager.CaptionSpace(seen.id);
        bool inFront = seen.stacking.contains(seen.id) && seen.captionSpace > 0;
        for (const QWidget* window : programWindows) {
            if (window->isVisible()) {
                inFront = inFront && seen.stacking.contains(window->winId()) &&
                          seen.stacking.indexOf(window->winId()) < seen.stacking.indexOf(seen.id);
            }
        }
        if (!inFront && !giveUp.hasExpired()) {
            return;
        }
        poll.stop();
        if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
            seen.text = box->text();
        }
        dialog->close();
    });
    poll.start(20);
    open();
    return seen;
}

} // namespace

// The program's boxes and dialogs under a real window manager, where the
// result windows stay on top of ordinary windows: a box behind them would
// wait for an answer nobody can give.
class MessageBoxTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb")) {
            QSKIP("needs an X server with a window manager");
        }
        QVERIFY(m_manager.Connected());
        QTRY_VERIFY_WITH_TIMEOUT(m_manager.Runs(), 60000);
        QVERIFY2(TakesWindows(), "the window manager frames no window");
    }

    void init()
    {
        m_windows = std::make_unique<ProgramWindows>();
        // Real boxes, not recorded ones.
        MessageBox::RecordInsteadOfShowing(nullptr);
        m_previousDirectory = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_windows->scope->temp.path()));
        QVERIFY(Managed(m_windows->form1.get()));
    }

    void cleanup()
    {
        QDir::setCurrent(m_previousDirectory);
        m_windows.reset();
    }

    void saveQuestionStandsInFrontOfTheList()
    {
        ShowList();
        WriteWholeFile(m_windows->scope->TempFile(QStringLiteral("lista.txt")), "earlier");
        SaveDialog::SetNextAnswer(m_windows->scope->TempFile(QStringLiteral("lista.txt")));
        ExpectInFront(WhileOpen(m_manager, Windows(),
                                [&] { QTest::mouseClick(Child(m_windows->form3.get(), "Salva"), Qt::LeftButton); }),
                      QStringLiteral("Il file «lista.txt» esiste già. Sostituirlo?"));
        QCOMPARE(ReadWholeFile(m_windows->scope->TempFile(QStringLiteral("lista.txt"))), QByteArray("earlier"));
    }

    void saveErrorStandsInFrontOfTheList()
    {
        ShowList();
        const QString path = m_windows->scope->TempFile(QStringLiteral("manca/lista.txt"));
        SaveDialog::SetNextAnswer(path);
        ExpectInFront(WhileOpen(m_manager, Windows(),
                                [&] { QTest::mouseClick(Child(m_windows->form3.get(), "Salva"), Qt::LeftButton); }),
                      QStringLiteral("Cannot create file \"%1\". No such file or directory.").arg(path));
    }

    void saveDialogStandsInFrontOfTheList()
    {
        ShowList();
        const OpenDialog dialog = WhileOpen(
            m_manager, Windows(), [&] { QTest::mouseClick(Child(m_windows->form3.get(), "Salva"), Qt::LeftButton); });
        ExpectInFront(dialog, QString());
        QVERIFY(QDir(m_windows->scope->temp.path()).entryList(QDir::Files).isEmpty());
    }

    void failedSearchErrorStandsInFrontOfTheListItShows()
    {
        m_windows->server->Add(Reply(200, rubricon::kVersionText));
        m_windows->server->Add(Reply(200, "NORES"));
        QTest::keyClicks(Child(m_windows->form1.get(), "cognome"), QStringLiteral("Rossi"));
        QTest::keyClicks(Child(m_windows->form1.get(), "citta"), QStringLiteral("Milano"));
        ExpectInFront(WhileOpen(m_manager, Windows(),
                                [&] { QTest::mouseClick(Child(m_windows->form1.get(), "CercaNum"), Qt::LeftButton); }),
                      QStringLiteral("La ricerca non ha prodotto alcun risultato."));
        QVERIFY(m_windows->form3->isVisible());
    }

    void failedSearchErrorStandsInFrontOfTheCard()
    {
        ShowCard("Via Roma 1");
        ExpectInFront(
            WhileOpen(m_manager, Windows(),
                      [&] { QTest::mouseClick(Child(m_windows->form1.get(), "CercaNominativo"), Qt::LeftButton); }),
            QStringLiteral("Numero di telefono non specificato."));
    }

    void cardErrorStandsInFrontOfTheCard()
    {
        ShowCard("");
        ExpectInFront(WhileOpen(m_manager, Windows(),
                                [&] { QTest::mouseClick(Child(m_windows->form2.get(), "lblMappa"), Qt::LeftButton); }),
                      QStringLiteral("Impossibile visualizzare la mappa: indirizzo non conosciuto!"));
    }

    void updateCheckInformationStandsInFrontOfTheList()
    {
        ShowList();
        ShowCard("Via Roma 1");
        m_windows->server->Add(Reply(200, rubricon::kVersionText));
        ExpectInFront(WhileOpen(m_manager, Windows(),
                                [&] { QTest::mouseClick(Child(m_windows->form1.get(), "btnUpdate"), Qt::LeftButton); }),
                      QStringLiteral("Non sono disponibili aggiornamenti."));
    }

    // However short the text, the title bar leaves room for the whole
    // caption, in the title font that openbox is set up with here.
    void captionShowsWhole_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty error") << true << QString();
        QTest::newRow("short error") << true << QStringLiteral("I/O error 103.");
        QTest::newRow("proxy error") << true << QStringLiteral("Porta del proxy non valida!");
        QTest::newRow("short information") << false << QStringLiteral("OK.");
    }

    void captionShowsWhole()
    {
        QFETCH(bool, error);
        QFETCH(QString, text);
        const QString caption =
            error ? QString::fromLatin1(rubricon::kApplicationTitle) : QStringLiteral("Information");
        // DejaVu Sans bold, 9 pt at openbox's 96 dots an inch: as with-openbox's settings name it.
        QFont titleFont(QStringLiteral("DejaVu Sans"));
        titleFont.setPixelSize(12);
        titleFont.setBold(true);
        const int needed = QFontMetrics(titleFont).horizontalAdvance(caption);

        const OpenDialog box = WhileOpen(m_manager, Windows(), [&] {
            error ? MessageBox::ShowError(m_windows->form1.get(), text)
                  : MessageBox::ShowInformation(m_windows->form1.get(), text);
        });
        QVERIFY(box.seen);
        QVERIFY2(box.captionSpace >= needed,
                 qPrintable(QStringLiteral("%1 px for the caption, %2 needed").arg(box.captionSpace).arg(needed)));
    }

private:
    QList<QWidget*> Windows() const { return {m_windows->form1.get(), m_windows->form2.get(), m_windows->form3.get()}; }

    // openbox claims the screen before it is ready for windows: one shown in
    // the first milliseconds after is never framed. The tests start once a
    // throwaway window is, a new one shown each time one was not.
    bool TakesWindows()
    {
        const QDeadlineTimer giveUp(60s);
        while (!giveUp.hasExpired()) {
            QWidget probe;
            probe.show();
            if (QTest::qWaitFor([&] { return m_manager.Stacking().contains(probe.winId()); }, 2000)) {
                return true;
            }
        }
        return false;
    }

    // Shown and stacked by the window manager.
    bool Managed(QWidget* window)
    {
        const WId id = window->winId();
        return QTest::qWaitFor([&] { return m_manager.Stacking().contains(id); }, 20000);
    }

    void ShowList()
    {
        m_windows->form3->SetListText("Rossi Mario - Via Roma 1");
        m_windows->form3->ShowList();
        QVERIFY(Managed(m_windows->form3.get()));
    }

    void ShowCard(const std::string& address)
    {
        m_windows->form2->SetContact(
            {"Rossi Mario", "02 1234567", "Milano", "20100", address, "http://example.invalid/map"});
        m_windows->form2->ShowCard();
        QVERIFY(Managed(m_windows->form2.get()));
    }

    // The box came up over every shown window of the program, with its text.
    static void ExpectInFront(const OpenDialog& dialog, const QString& text)
    {
        QVERIFY2(dialog.seen, "no modal box came up");
        QCOMPARE(dialog.text, text);
        QStringList order;
        for (const WId id : dialog.stacking) {
            order << QString::number(id, 16);
        }
        QVERIFY2(!dialog.stacking.isEmpty() && dialog.stacking.constLast() == dialog.id,
                 qPrintable(
                     QStringLiteral("box %1 not on top of %2").arg(QString::number(dialog.id, 16), order.join(u' '))));
    }

    XWindowManager m_manager;
    std::unique_ptr<ProgramWindows> m_windows;
    QString m_previousDirectory;
};

QTEST_MAIN(MessageBoxTest)
#include "message_box_test.moc"
