/*
 * Drives the main window, the result card and the result list as a user would, while a scripted
 * server hands out queued replies. A test queues replies in the order the program will fetch them,
 * types and clicks, then checks the texts, status panel, message boxes, opened addresses and
 * requests. The first search in a main window fetches the published version before its own result,
 * so most tests queue the version text first. A fetch with no reply left fails, which is how
 * several error cases are made. Each test gets its own fixture, so neither replies nor windows
 * carry over.
 */
#include "product_version.h"
#include "program_windows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include <algorithm>
#include <functional>
#include <utility>

using namespace rubricon::test;

namespace {

// Runs a check at the moment a window comes up, to see what had happened by then.
class OnShow : public QObject {
public:
    // The check usually captures locals of the test by reference, so an OnShow is declared after
    // them and is destroyed, filter included, before they are.
    OnShow(QWidget* window, std::function<void()> check) : m_check(std::move(check))
    {
        window->installEventFilter(this);
    }
    int shown = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // An event filter sees the event before the window itself does, and during the click that
        // caused it, so the check reads the state in the middle of the search.
        if (event->type() == QEvent::Show) {
            ++shown;
            m_check();
        }
        // False passes the event on, so the window is shown as it would be without the filter.
        return false;
    }

private:
    std::function<void()> m_check;
};

} // namespace

// The three windows against a scripted server on 127.0.0.1 standing in for
// both services, driven with mouse and keys as a user would.
class MainWindowSearchesTest : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        m_windows = std::make_unique<ProgramWindows>();
        // Keyboard focus needs an active window. If this fails, Qt Test skips the test function.
        QVERIFY(QTest::qWaitForWindowActive(m_windows->form1.get()));
    }
    void cleanup() { m_windows.reset(); }

    void searchByNameFillsTheResultList()
    {
        // Replies are used in request order: this one answers /lastver.txt, the next one the
        // search. Swapped, the version check would read the records.
        m_windows->server->Add(Reply(200, rubricon::kVersionText));
        // Four tildes part the records and become one line break in the list. The accented letters
        // are single bytes, \xF2 for ò and \xF9 for ù. A hex escape runs on through any hex digit,
        // so the space after each one is what ends it.
        m_windows->server->Add(Reply(200, "Rossi Mario - Via Roma 1~~~~Rossi Nicol\xF2 - Via Cant\xF9 3"));
        QTest::keyClicks(Field("cognome"), QStringLiteral("Rossi"));
        QTest::keyClicks(Field("citta"), QStringLiteral("Milano"));
        QTest::keyClick(Field("citta"), Qt::Key_Return);

        QVERIFY(m_windows->scope->messages.isEmpty());
        QVERIFY(m_windows->form3->isVisible());
        QCOMPARE(Lista()->toPlainText(), QStringLiteral("Rossi Mario - Via Roma 1\nRossi Nicolò - Via Cantù 3"));
        QCOMPARE(m_windows->form1->StatusPanelText(2), QStringLiteral(" Pronto"));
        const auto requests = m_windows->server->Requests();
        // The count is checked first because requests[0] and requests[1] are read next.
        QCOMPARE(requests.size(), std::size_t(2));
        QVERIFY(QByteArray::fromStdString(requests[0]).startsWith("GET /lastver.txt HTTP/1.1\r\n"));
        // The name search is sent as s=1; the address search further down expects s=2.
        QVERIFY(QByteArray::fromStdString(requests[1]).startsWith("GET /api/api.php?s=1&cognome=Rossi"));
    }

    void reverseLookupFillsTheCardAndItsMap()
    {
        m_windows->server->Add(Reply(200, rubricon::kVersionText));
        // The page holds just the pieces the card needs. The heading loses its "1. " and the
        // comment after it, and the address line is split into street, "40121" and "Bologna (BO)",
        // with letters in upper case.
        m_windows->server->Add(
            Reply(200,
                  "<div class=\"result-item\"><div class=\"result-head\"><h3>1. Pasticceria Aurora<!--Rank=3\r\n"
                  "<div class=\"result-box-col\"><div><strong>Via delle Rose 12, 40121 Bologna (BO)</strong></div>\r\n"
                  "<ul><li><a href=\"map.aspx?id=42&amp;z=15\" class=\"result-link-map\"\r\n"));
        QTest::mouseClick(Field("PrefNumTel"), Qt::LeftButton);
        QTest::keyClicks(Field("PrefNumTel"), QStringLiteral("051"));
        QTest::keyClicks(Field("NumTel"), QStringLiteral("1234567"));
        QTest::keyClick(Field("NumTel"), Qt::Key_Return);

        QVERIFY(m_windows->scope->messages.isEmpty());
        QVERIFY(m_windows->form2->isVisible());
        QCOMPARE(CardText("nominativo"), QStringLiteral("PASTICCERIA AURORA"));
        QCOMPARE(CardText("Indirizzo"), QStringLiteral("VIA DELLE ROSE 12"));
        QCOMPARE(CardText("CAP"), QStringLiteral("40121"));
        QCOMPARE(CardText("comune"), QStringLiteral("BOLOGNA (BO)"));
        QCOMPARE(m_windows->form1->StatusPanelText(2), QStringLiteral(" Pronto"));

        QTest::mouseClick(Child(m_windows->form2.get(), "lblMappa"), Qt::LeftButton);
        // The link in the page is relative and has &amp; in it. The address opened must have the
        // server's host, the /it/italy/ folder and a plain &.
        const QUrl map(QStringLiteral("http://%1/it/italy/map.aspx?id=42&z=15")
                           .arg(QString::fromStdString(m_windows->server->HostPort())));
        QCOMPARE(m_windows->scope->openedAddresses, QList<QUrl> {map});
    }

    void failedFetchReportsTheMissingReply()
    {
        // The update check's own fetch fails first and ends that search.
        Field("cognome")->setText(QStringLiteral("Rossi"));
        Field("citta")->setText(QStringLiteral("Milano"));
        QTest::mouseClick(Child(m_windows->form1.get(), "CercaNum"), Qt::LeftButton);
        // No reply is queued at all, so the version fetch is the one that fails, and its text
        // differs from that of a failed result fetch.
        QCOMPARE(MessageTexts(), QStringList {QStringLiteral("File not found.")});

        // The second click gets past the version check although that failed before, and it is now
        // the result fetch that reports 103.
        QTest::mouseClick(Child(m_windows->form1.get(), "CercaNum"), Qt::LeftButton);
        QCOMPARE(MessageTexts(), (QStringList {QStringLiteral("File not found."), QStringLiteral("I/O error 103.")}));
        // A failed search leaves the panel at the running text; " Pronto" is set only when a
        // search ends well.
        QCOMPARE(m_windows->form1->StatusPanelText(2), QStringLiteral(" Ricerca in corso..."));
        QCOMPARE(Field("cognome")->text(), QStringLiteral("Rossi"));
    }

    void enterAfterFillingTheAddressPanelRunsTheAddressSearch()
    {
        m_windows->server->Add(Reply(200, rubricon::kVersionText));
        m_windows->server->Add(Reply(200, "Bianchi Anna - Via Garibaldi 3~~~~Bar Sport - Via Garibaldi 10"));
        // Localita stands last because the Return after the loop is pressed in that field,
        // straight after typing there.
        const std::pair<const char*, QString> typed[] = {{"Ind", QStringLiteral("Via Garibaldi")},
                                                         {"NumCiv", QStringLiteral("0")},
                                                         {"Localita", QStringLiteral("Bologna")}};
        for (const auto& [field, text] : typed) {
            QTest::mouseClick(Field(field), Qt::LeftButton);
            QTest::keyClicks(Field(field), text);
        }
        QTest::keyClick(Field("Localita"), Qt::Key_Return);

        QCOMPARE(MessageTexts(), QStringList {});
        QCOMPARE(Lista()->toPlainText(),
                 QStringLiteral("Bianchi Anna - Via Garibaldi 3\nBar Sport - Via Garibaldi 10"));
        const auto requests = m_windows->server->Requests();
        QCOMPARE(requests.size(), std::size_t(2));
        // The actual request is given as the failure text, so a wrong parameter can be read from
        // the test log.
        QVERIFY2(QByteArray::fromStdString(requests[1]).startsWith("GET /api/api.php?s=2&"), requests[1].c_str());
    }

    void failedSearchShowsAnEmptyListNotThePreviousOne()
    {
        m_windows->server->Add(Reply(200, rubricon::kVersionText));
        m_windows->server->Add(Reply(200, "Rossi Mario - Via Roma 1~~~~Rossi Anna - Via Appia 7"));
        Field("cognome")->setText(QStringLiteral("Rossi"));
        Field("citta")->setText(QStringLiteral("Roma"));
        QTest::mouseClick(Child(m_windows->form1.get(), "CercaNum"), Qt::LeftButton);
        // Makes sure there is an old list to lose; otherwise the empty list at the end would prove
        // nothing.
        QCOMPARE(Lista()->toPlainText(), QStringLiteral("Rossi Mario - Via Roma 1\nRossi Anna - Via Appia 7"));

        // The server has no reply left: the next fetch fails.
        Field("citta")->setText(QStringLiteral("Milano"));
        QTest::mouseClick(Child(m_windows->form1.get(), "CercaNum"), Qt::LeftButton);
        // The version check is not repeated in the same main window, so the error is the result
        // fetch's 103 and not "File not found.".
        QCOMPARE(MessageTexts(), QStringList {QStringLiteral("I/O error 103.")});
        QVERIFY(m_windows->form3->isVisible());
        QCOMPARE(Lista()->toPlainText(), QString());
    }

    void reservedWordsStayInTheListWithTheirMessage_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        // The server sends these words in place of records, with status 200, so the program must
        // tell them from a list by their text.
        QTest::newRow("no result") << QByteArray("NORES")
                                   << QStringLiteral("La ricerca non ha prodotto alcun risultato.");
        QTest::newRow("out of service") << QByteArray("OOO")
                                        << QStringLiteral(
                                               "Il servizio non è al momento disponibile. Riprovare più tardi.");
    }

    void reservedWordsStayInTheListWithTheirMessage()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        m_windows->server->Add(Reply(200, rubricon::kVersionText));
        m_windows->server->Add(Reply(200, reply.toStdString()));
        Field("cognome")->setText(QStringLiteral("Zzyzx"));
        Field("citta")->setText(QStringLiteral("Roma"));
        QTest::mouseClick(Child(m_windows->form1.get(), "CercaNum"), Qt::LeftButton);
        QCOMPARE(MessageTexts(), QStringList {message});
        QVERIFY(m_windows->form3->isVisible());
        // The word itself stays visible in the list: for the first row the list reads NORES while
        // the box explains it.
        QCOMPARE(Lista()->toPlainText(), QString::fromLatin1(reply));
    }

    void theCardComesUpFilledBeforeTheStatusSaysReady()
    {
        m_windows->server->Add(Reply(200, rubricon::kVersionText));
        // Only the name is in this page, which is enough, as the test looks at when the card is
        // filled and not at its other fields.
        m_windows->server->Add(
            Reply(200, "<div class=\"result-item\"><div class=\"result-head\"><h3>1. Bar Sport<!--Rank=1"));
        QString statusWhenShown;
        QString nameWhenShown;
        // Runs inside the mouse click below. The strings are compared only after the click,
        // outside the event filter.
        OnShow card(m_windows->form2.get(), [&] {
            statusWhenShown = m_windows->form1->StatusPanelText(2);
            nameWhenShown = CardText("nominativo");
        });
        Field("PrefNumTel")->setText(QStringLiteral("051"));
        Field("NumTel")->setText(QStringLiteral("1234567"));
        QTest::mouseClick(Child(m_windows->form1.get(), "CercaNominativo"), Qt::LeftButton);

        // One showing proves that the check ran, so the two strings below were really taken at
        // that moment.
        QCOMPARE(card.shown, 1);
        QCOMPARE(nameWhenShown, QStringLiteral("BAR SPORT"));
        QCOMPARE(statusWhenShown, QStringLiteral(" Ricerca in corso..."));
        QCOMPARE(m_windows->form1->StatusPanelText(2), QStringLiteral(" Pronto"));
        QCOMPARE(MessageTexts(), QStringList {});
    }

    void aPageWithoutAResultStillShowsTheEmptyCard()
    {
        m_windows->server->Add(Reply(200, rubricon::kVersionText));
        m_windows->server->Add(Reply(200, "<html><body>Pagina</body></html>"));
        Field("PrefNumTel")->setText(QStringLiteral("051"));
        Field("NumTel")->setText(QStringLiteral("1234567"));
        QTest::mouseClick(Child(m_windows->form1.get(), "CercaNominativo"), Qt::LeftButton);

        QVERIFY(m_windows->form2->isVisible());
        QCOMPARE(CardText("nominativo"), QString());
        // The number comes from what was typed, not from the page: "051" and "1234567" are joined
        // to "0511234567".
        QCOMPARE(CardText("numtel"), QStringLiteral("0511234567"));
        QCOMPARE(m_windows->form1->StatusPanelText(2), QStringLiteral(" Pronto"));
        QCOMPARE(MessageTexts(), QStringList {});
    }

    void theListComesUpBeforeItsMessage_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("message");
        // An empty message column means that the search succeeds: no box is expected, and the
        // panel ends at " Pronto".
        QTest::newRow("records") << 200 << QByteArray("A~~~~B") << QStringLiteral("A\nB") << QString();
        QTest::newRow("no result") << 200 << QByteArray("NORES") << QStringLiteral("NORES")
                                   << QStringLiteral("La ricerca non ha prodotto alcun risultato.");
        // The body would make a good list of A and B. With status 500 it must be ignored, so the
        // list stays empty and the error is 103.
        QTest::newRow("failed fetch") << 500 << QByteArray("A~~~~B") << QString() << QStringLiteral("I/O error 103.");
    }

    void theListComesUpBeforeItsMessage()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QString, list);
        QFETCH(QString, message);
        m_windows->server->Add(Reply(200, rubricon::kVersionText));
        m_windows->server->Add(Reply(status, reply.toStdString()));
        // Starts with a text no box has. The expected value is an empty list, so starting empty
        // would hide a check that never ran.
        QStringList messagesWhenShown {QStringLiteral("not shown")};
        QString listWhenShown;
        QString statusWhenShown;
        OnShow shownList(m_windows->form3.get(), [&] {
            messagesWhenShown = MessageTexts();
            listWhenShown = Lista()->toPlainText();
            statusWhenShown = m_windows->form1->StatusPanelText(2);
        });
        Field("cognome")->setText(QStringLiteral("Rossi"));
        Field("citta")->setText(QStringLiteral("Roma"));
        QTest::mouseClick(Child(m_windows->form1.get(), "CercaNum"), Qt::LeftButton);

        QCOMPARE(shownList.shown, 1);
        // No box had been recorded when the list came up. A modal box raised earlier would keep
        // the user from seeing the list it speaks of.
        QCOMPARE(messagesWhenShown, QStringList {});
        QCOMPARE(listWhenShown, list);
        QCOMPARE(statusWhenShown, QStringLiteral(" Ricerca in corso..."));
        QCOMPARE(MessageTexts(), message.isEmpty() ? QStringList {} : QStringList {message});
        // Over the list, which stays on top of the main window whose search failed.
        if (!message.isEmpty()) {
            // Index 0 exists here, since the comparison above has found exactly one message.
            QCOMPARE(m_windows->scope->messages[0].owner, m_windows->form3.get());
        }
        QCOMPARE(m_windows->form1->StatusPanelText(2),
                 message.isEmpty() ? QStringLiteral(" Pronto") : QStringLiteral(" Ricerca in corso..."));
    }

    void updateCheckOnDemand_data()
    {
        QTest::addColumn<QByteArray>("published");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("opensDownloads");
        QTest::newRow("same version") << QByteArray(rubricon::kVersionText)
                                      << QStringLiteral("Non sono disponibili aggiornamenti.") << false;
        // Any published text other than the program's own version gives the offer to download.
        QTest::newRow("another version")
            << QByteArray::fromStdString(rubricon::test::NextVersion())
            << QStringLiteral(
                   "E' disponibile per il download una nuova versione di Rubricon.\r\n"
                   "Per assicurare un corretto funzionamento dell'applicazione si consiglia di aggiornare.")
            << true;
    }

    void updateCheckOnDemand()
    {
        QFETCH(QByteArray, published);
        QFETCH(QString, message);
        QFETCH(bool, opensDownloads);
        // A single reply is enough: the button fetches the version text and nothing else.
        m_windows->server->Add(Reply(200, published.toStdString()));
        QTest::mouseClick(Child(m_windows->form1.get(), "btnUpdate"), Qt::LeftButton);
        QCOMPARE(m_windows->scope->messages.size(), 1);
        QCOMPARE(m_windows->scope->messages[0].caption, QStringLiteral("Information"));
        QCOMPARE(m_windows->scope->messages[0].icon, QMessageBox::Information);
        QCOMPARE(m_windows->scope->messages[0].text, message);
        const QUrl downloads(
            QStringLiteral("http://%1/downloads.php").arg(QString::fromStdString(m_windows->server->HostPort())));
        // The whole list is compared, so the row with the same version also proves that no page
        // was opened.
        QCOMPARE(m_windows->scope->openedAddresses, opensDownloads ? QList<QUrl> {downloads} : QList<QUrl> {});
        // Unlike a search that succeeds, this check leaves the running text in the panel, in both
        // rows.
        QCOMPARE(m_windows->form1->StatusPanelText(2), QStringLiteral(" Ricerca in corso..."));
    }

    void searchesGoThroughTheStoredProxy()
    {
        // The scripted server plays the proxy: it sees the request in absolute form.
        QTest::mouseClick(Child(m_windows->form1.get(), "ConfProxy"), Qt::LeftButton);
        // Proxy and target are the same server, so a request that bypassed the proxy would arrive
        // as well. Only the full address in the request line tells the two apart.
        Field("HostProxy")->setText(QStringLiteral("127.0.0.1"));
        Field("PortaProxy")->setText(QString::number(m_windows->server->Port()));
        // Stores the proxy, which must happen before the update click below for that fetch to use
        // it.
        QTest::mouseClick(Child(m_windows->form1.get(), "btnProxy"), Qt::LeftButton);
        m_windows->server->Add(Reply(200, rubricon::kVersionText));
        QTest::mouseClick(Child(m_windows->form1.get(), "btnUpdate"), Qt::LeftButton);
        const auto requests = m_windows->server->Requests();
        QCOMPARE(requests.size(), std::size_t(1));
        const QByteArray expected =
            "GET http://" + QByteArray::fromStdString(m_windows->server->HostPort()) + "/lastver.txt HTTP/1.1\r\n";
        QVERIFY2(QByteArray::fromStdString(requests[0]).startsWith(expected), requests[0].c_str());
    }

    void aMainWindowAloneMakesEachResultWindowWhenFirstNeeded()
    {
        // Counts the cards and lists among all top-level windows. Each comparison adds 0 or 1, as
        // qobject_cast gives null for another class.
        const auto instances = [] {
            int cards = 0;
            int lists = 0;
            for (QWidget* window : QApplication::topLevelWidgets()) {
                cards += qobject_cast<TForm2*>(window) != nullptr;
                lists += qobject_cast<TForm3*>(window) != nullptr;
            }
            return std::pair {cards, lists};
        };
        // The fixture's own card and list are already in these counts, so the test compares with
        // them instead of with fixed numbers.
        const auto before = instances();
        TForm1 alone(rubricon::Hosts {m_windows->server->HostPort(), m_windows->server->HostPort()},
                     m_windows->scope->TempFolder());
        alone.show();
        // Showing the main window makes neither result window.
        QCOMPARE(instances(), before);

        m_windows->server->Add(Reply(200, rubricon::kVersionText));
        m_windows->server->Add(
            Reply(200, "<div class=\"result-item\"><div class=\"result-head\"><h3>1. Nicol\xF2<!--Rank=1"));
        const auto field = [&alone](const char* name) { return static_cast<QLineEdit*>(Child(&alone, name)); };
        field("PrefNumTel")->setText(QStringLiteral("051"));
        field("NumTel")->setText(QStringLiteral("1234567"));
        QTest::mouseClick(Child(&alone, "CercaNominativo"), Qt::LeftButton);
        // The number search has made one card and still no list.
        QCOMPARE(instances(), std::pair(before.first + 1, before.second));
        auto* card = LastOf<TForm2>();
        QVERIFY(card != nullptr && card->isVisible());
        QCOMPARE(static_cast<QLineEdit*>(Child(card, "nominativo"))->text(), QStringLiteral("NICOLÒ"));

        // One reply will do for this search, because this main window has already checked the
        // version.
        m_windows->server->Add(Reply(200, "Rossi Mario"));
        field("cognome")->setText(QStringLiteral("Rossi"));
        field("citta")->setText(QStringLiteral("Milano"));
        QTest::mouseClick(Child(&alone, "CercaNum"), Qt::LeftButton);
        // A second number search must use the card made earlier: the count stays at one above the
        // start, not two.
        QTest::mouseClick(Child(&alone, "CercaNominativo"), Qt::LeftButton);
        QCOMPARE(instances(), std::pair(before.first + 1, before.second + 1));
        auto* list = LastOf<TForm3>();
        QVERIFY(list != nullptr && list->isVisible());
        QCOMPARE(static_cast<QPlainTextEdit*>(Child(list, "Lista"))->toPlainText(), QStringLiteral("Rossi Mario"));
    }

private:
    // The cast is not checked at run time, so the name must belong to a line edit of the main
    // window.
    QLineEdit* Field(const char* name) { return static_cast<QLineEdit*>(Child(m_windows->form1.get(), name)); }
    QString CardText(const char* name) { return static_cast<QLineEdit*>(Child(m_windows->form2.get(), name))->text(); }
    QPlainTextEdit* Lista() { return static_cast<QPlainTextEdit*>(Child(m_windows->form3.get(), "Lista")); }
    // Texts in the order the boxes were raised, so one comparison with a QStringList checks their
    // number, order and wording.
    QStringList MessageTexts() const
    {
        QStringList texts;
        for (const auto& message : m_windows->scope->messages) {
            texts << message.text;
        }
        return texts;
    }

    // The newest top-level window of that class: the others belong to the fixture.
    template <class Window>
    Window* LastOf() const
    {
        // The fixture's windows are of the same classes, so they are left out by address. The test
        // calls this after its count for the class has risen by one.
        const QWidget* fixture[] = {m_windows->form2.get(), m_windows->form3.get()};
        Window* found = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* candidate = qobject_cast<Window*>(window);
                candidate != nullptr && std::ranges::find(fixture, window) == std::end(fixture)) {
                found = candidate;
            }
        }
        return found;
    }

    // Made in init and reset in cleanup; the helpers above use it without a null check, so they
    // work only within a test.
    std::unique_ptr<ProgramWindows> m_windows;
};

// Qt Test needs the slots' meta-object, and as the class is defined in a .cpp file, its moc output
// is included below.
QTEST_MAIN(MainWindowSearchesTest)
#include "main_window_searches_test.moc"
