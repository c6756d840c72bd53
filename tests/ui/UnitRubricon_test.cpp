/*
 * Exercises the main window through Qt Test with mouse, keyboard and resize events, then checks
 * geometry, texts, focus, the default button, the proxy editor and closing. Qt Test calls init
 * before each test function or data row and cleanup after it, so a row starts with a new set of
 * windows and inherits no state. Tests reach widgets by object name through Child, mostly by way
 * of the small helpers at the end of the class. Results are read from the widgets, from the
 * engine's state, from the requests the fixture's server received, and from scope, which collects
 * messages and opened addresses. Tests that use the proxy fields first open their editor, because
 * those fields start hidden.
 */
#include "engine/build_config.h"
#include "program_windows.h"
#include "ui/blocking_run.h"
#include "ui/clickable_label.h"

#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

using namespace rubricon::test;
using rubricon::ui::ClickableLabel;

// The main window's own behaviour, with the program's three windows around it.
class UnitRubriconTest : public QObject {
    Q_OBJECT

private slots:
    // Waiting for activation matters because keyboard focus, and with it
    // QApplication::focusWidget(), is only dependable in an active window. If the wait fails, Qt
    // Test skips the body of the test.
    void init()
    {
        m_windows = std::make_unique<ProgramWindows>();
        QVERIFY(QTest::qWaitForWindowActive(m_windows->form1.get()));
    }
    // Destroying the windows here, and not leaving it to the assignment in init, means the old set
    // is gone before the next one is built. An assignment alone would construct the new set first.
    void cleanup() { m_windows.reset(); }

    // One row per control. The object name serves both as the row's tag, so a failure names the
    // control, and as the key for finding the widget.
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        const struct {
            const char* name;
            // Relative to the control's parent widget, as QWidget::geometry() reports it, not to
            // the screen.
            QRect geometry;
            // An empty text has two meanings in layout(): a line edit must really be empty, while
            // for a label the text check is skipped. GOURL relies on the second, since its text
            // depends on the server's address.
            const char* text;
            // False for the three proxy editor controls, which stay hidden until ConfProxy is
            // clicked.
            bool shown;
        } controls[] = {
            {"Bevel1", {8, 6, 339, 500}, "", true},
            {"Bevel2", {368, 247, 302, 148}, "", true},
            {"Label2", {86, 13, 181, 13}, "Ricerca a partire dal nominativo", true},
            {"Label5", {26, 59, 49, 13}, "Cognome:", true},
            {"Label16", {26, 76, 45, 11}, "(o Attività)", true},
            {"cognome", {94, 59, 241, 21}, "", true},
            {"Label4", {26, 101, 31, 13}, "Nome:", true},
            {"nome", {94, 98, 241, 21}, "", true},
            {"Label6", {26, 132, 78, 26}, "Città, regione o sigla provincia:", true},
            {"citta", {120, 137, 215, 21}, "", true},
            {"CercaNum", {112, 172, 134, 74}, "Ricerca numero", true},
            {"Label11", {86, 275, 167, 13}, "Ricerca a partire dall'indirizzo", true},
            {"Label10", {26, 304, 44, 13}, "Indirizzo:", true},
            {"Ind", {80, 303, 172, 21}, "", true},
            {"Label15", {261, 304, 40, 13}, "N civico:", true},
            {"NumCiv", {303, 303, 32, 21}, "", true},
            {"Label14", {26, 345, 40, 13}, "Località:", true},
            {"Localita", {120, 343, 215, 21}, "", true},
            {"CercaLoc", {39, 392, 134, 74}, "Ricerca numero", true},
            {"btnReset", {179, 391, 134, 35}, "Cancella campi", true},
            {"btnUpdate", {179, 432, 134, 35}, "Cerca aggiornamenti", true},
            {"Label1", {407, 255, 220, 13}, "Ricerca a partire dal numero telefonico", true},
            {"Label3", {436, 274, 45, 13}, "Prefisso", true},
            {"Label7", {526, 274, 44, 13}, "Numero", true},
            {"PrefNumTel", {431, 293, 58, 21}, "", true},
            {"NumTel", {495, 293, 119, 21}, "", true},
            {"CercaNominativo", {452, 323, 134, 58}, "Ricerca nominativo", true},
            {"Image3", {368, 2, 309, 90}, "", true},
            {"GOURL", {462, 98, 137, 13}, "", true},
            {"Label8", {407, 117, 96, 26}, "Programma ideato e sviluppato da", true},
            {"Label9", {407, 149, 105, 13}, "Team Rubricon", true},
            {"ConfProxy", {518, 130, 149, 16}, "Configurazione proxy...", true},
            {"HostProxy", {427, 149, 129, 21}, "IP / Hostname proxy", false},
            {"PortaProxy", {562, 149, 52, 21}, "Porta", false},
            {"btnProxy", {488, 176, 81, 25}, "OK", false},
            {"Image2", {345, 392, 114, 114}, "", true},
            {"Label12",
             {460, 401, 223, 96},
             " Si accettano donazioni, anche in forma anonima, tramite PayPal, cliccando sul bottone predisposto nel "
             "sito "
             "ufficiale di Rubricon. Ogni donazione, anche piccola, è gradita. Il programma è comunque funzionante al "
             "100%.",
             true},
        };
        for (const auto& control : controls) {
            // The texts are decoded as UTF-8 because they hold accented letters such as the one in
            // "Località"; the names are plain ASCII, so Latin-1 is enough for them.
            QTest::newRow(control.name) << QString::fromLatin1(control.name) << control.geometry
                                        << QString::fromUtf8(control.text) << control.shown;
        }
    }

    // Position and visibility are checked for each row. Text is checked only for line edits,
    // buttons and labels with an expected text, so bevels and images stop after the first two
    // comparisons.
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        QFETCH(bool, shown);
        QWidget* control = Child(m_windows->form1.get(), qPrintable(name));
        QCOMPARE(control->geometry(), geometry);
        QCOMPARE(control->isVisible(), shown);
        if (auto* field = qobject_cast<QLineEdit*>(control)) {
            QCOMPARE(field->text(), text);
            // QLineEdit leaves the cursor at the end after setText, so position 0 in a prefilled
            // field such as HostProxy shows that the cursor was moved back to the start.
            QCOMPARE(field->cursorPosition(), 0);
        } else if (auto* button = qobject_cast<QPushButton*>(control)) {
            QCOMPARE(button->text(), text);
        } else if (auto* label = qobject_cast<QLabel*>(control); label != nullptr && !text.isEmpty()) {
            QCOMPARE(label->text(), text);
            // With Qt's default automatic format, a text that looks like markup would be rendered
            // as rich text. Plain text shows it literally.
            QCOMPARE(label->textFormat(), Qt::PlainText);
        }
    }

    void window()
    {
        QCOMPARE(m_windows->form1->objectName(), QStringLiteral("Form1"));
        QCOMPARE(m_windows->form1->windowTitle(), QStringLiteral("Rubricon"));
        QCOMPARE(m_windows->form1->size(), QSize(685, 540));
        QCOMPARE(m_windows->form1->palette().color(QPalette::Window), QColor(0xFF, 0xFB, 0xF0));
        auto* bar = static_cast<QStatusBar*>(Child(m_windows->form1.get(), "StatusBar1"));
        QCOMPARE(bar->geometry(), QRect(0, 512, 685, 28));
        // Growing the window moves only the status bar: it spans the new width of 800 and sits at
        // 600 - 28 = 572, while CercaNum keeps its designed place.
        m_windows->form1->resize(800, 600);
        QCOMPARE(bar->geometry(), QRect(0, 572, 800, 28));
        QCOMPARE(Child(m_windows->form1.get(), "CercaNum")->geometry(), QRect(112, 172, 134, 74));
    }

    // The rows go below the designed 685 x 540 in both directions, in width only, in height only,
    // and in neither.
    void keepsItsDesignedSizeAndItsControlsPlaces_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::newRow("shrunk to a title bar") << QSize(191, 28);
        QTest::newRow("narrower") << QSize(400, 700);
        QTest::newRow("lower") << QSize(900, 300);
        QTest::newRow("larger") << QSize(1000, 800);
    }

    void keepsItsDesignedSizeAndItsControlsPlaces()
    {
        QFETCH(QSize, requested);
        TForm1* window = m_windows->form1.get();
        const QSize designed(685, 540);
        QCOMPARE(window->minimumSize(), designed);
        QWidget* area = Child(window, "centralwidget");
        const QMap<QString, QRect> places = ControlPlaces(area);
        // Guards the comparison further down: if ControlPlaces found nothing, two empty maps would
        // be equal and prove nothing.
        QVERIFY(places.contains(QStringLiteral("CercaNum")));

        window->resize(requested);
        // Each dimension is raised to the designed one separately: 400 x 700 becomes 685 x 700,
        // and 900 x 300 becomes 900 x 540.
        const QSize expected = requested.expandedTo(designed);
        // Retries for a while, since the window system may apply a new size only after some events
        // have been handled.
        QTRY_COMPARE(window->size(), expected);
        QCOMPARE(ControlPlaces(area), places);
        auto* bar = static_cast<QStatusBar*>(Child(window, "StatusBar1"));
        // For the request of 400 x 700 this is a bar at y = 700 - 28 = 672 with width 685.
        QCOMPARE(bar->geometry(), QRect(0, expected.height() - 28, expected.width(), 28));
        // The status panel keeps its width and cuts off what does not fit.
        window->SetStatusPanel(" Ricerca in corso...");
        auto* panel = static_cast<QLabel*>(Child(window, "StatusPanel2"));
        QCOMPARE(panel->width(), 50);
        // Proves that the sample text really is too wide for the panel. With a shorter text, the
        // fixed width of 50 would say nothing about cutting off.
        QVERIFY(panel->fontMetrics().horizontalAdvance(panel->text()) > panel->width());
    }

    // Fitting waits for the window to be shown; by then no text is cut off,
    // unless its font is down to the smallest size, and some did need a smaller font.
    void shownWindowCutsOffNoText()
    {
        QWidget* area = Child(m_windows->form1.get(), "centralwidget");
        // QFontInfo describes the font actually in use, which can differ from the one requested,
        // so sizes are compared through it on both sides.
        const int designedPixels = QFontInfo(m_windows->form1->font()).pixelSize();
        int shrunk = 0;
        for (QLabel* label : area->findChildren<QLabel*>()) {
            if (label->text().isEmpty()) {
                continue;
            }
            const QRect room = label->contentsRect();
            const QFontMetrics metrics = label->fontMetrics();
            // A wrapping label is measured by laying its text out within the available rectangle,
            // so a lack of room shows up mainly as extra height. A label without wrapping needs
            // its full text width and the height of one line.
            const QSize needed =
                label->wordWrap()
                    ? metrics.boundingRect(room, Qt::TextWordWrap | label->alignment(), label->text()).size()
                    : QSize(metrics.horizontalAdvance(label->text()), metrics.height());
            // Seven pixels is the floor for shrinking. A label that has reached it passes even
            // when its text still does not fit.
            const bool smallest = QFontInfo(label->font()).pixelSize() == 7;
            QVERIFY2(smallest || (needed.width() <= room.width() && needed.height() <= room.height()),
                     qPrintable(label->objectName()));
            // Only labels are counted here; a button with a smaller font does not add to the
            // total.
            shrunk += QFontInfo(label->font()).pixelSize() < designedPixels ? 1 : 0;
        }
        for (QPushButton* button : area->findChildren<QPushButton*>()) {
            const bool smallest = QFontInfo(button->font()).pixelSize() == 7;
            // A button's frame and padding take 12 pixels of its width.
            QVERIFY2(smallest || button->fontMetrics().horizontalAdvance(button->text()) + 12 <= button->width(),
                     qPrintable(button->objectName()));
        }
        QVERIFY(shrunk > 0);
    }

    // The blank in front of "Pronto" is part of the panel's text, so comparisons with this panel
    // must include it. The fourth panel starts empty.
    void statusBarAtStart()
    {
        QCOMPARE(m_windows->form1->StatusPanelText(0), QStringLiteral("Rubricon"));
        QCOMPARE(m_windows->form1->StatusPanelText(1), QString::fromLatin1(rubricon::kVersionText));
        QCOMPARE(m_windows->form1->StatusPanelText(2), QStringLiteral(" Pronto"));
        QCOMPARE(m_windows->form1->StatusPanelText(3), QString());
    }

    // The expected text comes from the fixture's server, so this shows that the label displays the
    // host given to the window and not a fixed address.
    void productLinkShowsTheAddress()
    {
        QCOMPARE(Label("GOURL")->text(), QString::fromStdString(m_windows->server->HostPort()));
    }

    // Two files are planted to tell them apart: the reply file must disappear both when a window
    // is constructed and when it is destroyed, while upd.tmp must survive both. The fixture's own
    // window stays alive meanwhile and shares the folder.
    void leftoverReplyFileGoesAtStartAndAtEnd()
    {
        const QString reply = m_windows->scope->TempFile(QStringLiteral("rubricontemp.tmp"));
        const QString update = m_windows->scope->TempFile(QStringLiteral("upd.tmp"));
        WriteWholeFile(reply, "old");
        WriteWholeFile(update, rubricon::kVersionText);
        auto form =
            std::make_unique<TForm1>(rubricon::Hosts {m_windows->server->HostPort(), m_windows->server->HostPort()},
                                     m_windows->scope->TempFolder());
        QVERIFY(!QFile::exists(reply));
        QVERIFY(QFile::exists(update));
        // Construction alone must not run the update check, even with an update file already in
        // the folder.
        QVERIFY(!form->Engine().State().UpdateChecked);
        WriteWholeFile(reply, "left by a search");
        // The window is destroyed without a call to close(), so the removal cannot depend on a
        // close request made here.
        form.reset();
        QVERIFY(!QFile::exists(reply));
        QVERIFY(QFile::exists(update));
        QVERIFY(m_windows->scope->messages.isEmpty());
    }

    void fieldsGoToTheEngineInWindows1252()
    {
        // Replies are queued in the order they will be used. The first search of a window asks for
        // the version before it sends the query, so the version text comes first and the search
        // reply second.
        m_windows->server->Add(Reply(200, rubricon::kVersionText));
        m_windows->server->Add(Reply(200, "NORES"));
        Field("cognome")->setText(QStringLiteral("Nicolò D'Amico"));
        Field("citta")->setText(QStringLiteral("Cantù"));
        m_windows->form1->CercaNumClick();
        const auto requests = m_windows->server->Requests();
        QCOMPARE(requests.size(), std::size_t(2));
        // The accented letters travel as single raw bytes, 0xF2 and 0xF9, the blank becomes a plus
        // sign and the apostrophe is dropped. In a C++ literal a hex escape swallows any hex
        // digits that follow, so when changing these names, check that the next character is not
        // 0-9 or a-f.
        const std::string expected = "GET /api/api.php?s=1&cognome=Nicol\xF2+DAmico&nome=&dove=Cant\xF9 HTTP/1.1\r\n";
        // Index 1 is the search, because index 0 holds the version request.
        QVERIFY2(requests[1].starts_with(expected), requests[1].c_str());
    }

    // Mouse buttons are stored as int in the table and cast back to Qt::MouseButton in the test.
    // The rows mix left, right and middle presses because the choice must not depend on the
    // button.
    void mousePressChoosesTheDefaultSearch_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("cognome") << QStringLiteral("cognome") << int(Qt::LeftButton) << QStringLiteral("CercaNum");
        QTest::newRow("nome, right button")
            << QStringLiteral("nome") << int(Qt::RightButton) << QStringLiteral("CercaNum");
        QTest::newRow("citta, middle button")
            << QStringLiteral("citta") << int(Qt::MiddleButton) << QStringLiteral("CercaNum");
        QTest::newRow("NumCiv is the address search")
            << QStringLiteral("NumCiv") << int(Qt::LeftButton) << QStringLiteral("CercaLoc");
        QTest::newRow("Localita, right button")
            << QStringLiteral("Localita") << int(Qt::RightButton) << QStringLiteral("CercaLoc");
        QTest::newRow("Ind") << QStringLiteral("Ind") << int(Qt::LeftButton) << QStringLiteral("CercaLoc");
        QTest::newRow("PrefNumTel") << QStringLiteral("PrefNumTel") << int(Qt::LeftButton)
                                    << QStringLiteral("CercaNominativo");
        QTest::newRow("NumTel, right button")
            << QStringLiteral("NumTel") << int(Qt::RightButton) << QStringLiteral("CercaNominativo");
    }

    void mousePressChoosesTheDefaultSearch()
    {
        QFETCH(QString, field);
        QFETCH(int, button);
        QFETCH(QString, chosen);
        // Clicking Ind, NumTel or cognome first makes CercaLoc, CercaNominativo or CercaNum the
        // default. The press under test must therefore win from each of the three starting points,
        // including the one where its own button is already the default.
        for (const char* start : {"Ind", "NumTel", "cognome"}) {
            QTest::mouseClick(Child(m_windows->form1.get(), start), Qt::LeftButton);
            QTest::mousePress(Child(m_windows->form1.get(), qPrintable(field)), Qt::MouseButton(button));
            QTest::mouseRelease(Child(m_windows->form1.get(), qPrintable(field)), Qt::MouseButton(button));
            ExpectDefault(chosen);
        }
    }

    // The click in Ind makes CercaLoc the default, which is not the initial choice, so an unwanted
    // reset would be noticed. Tab then moves the focus on to NumCiv, and the default must still be
    // CercaLoc.
    void otherPressesAndTabKeepTheDefault()
    {
        QTest::mouseClick(Child(m_windows->form1.get(), "Ind"), Qt::LeftButton);
        QTest::mouseClick(Child(m_windows->form1.get(), "HostProxy"), Qt::LeftButton);
        QTest::mouseClick(Child(m_windows->form1.get(), "Label12"), Qt::LeftButton);
        QTest::keyClick(Child(m_windows->form1.get(), "Ind"), Qt::Key_Tab);
        ExpectDefault(QStringLiteral("CercaLoc"));
    }

    // An empty pressedField means no mouse press, which leaves the initial default CercaNum. The
    // focus column is set without the mouse, so that it moves the focus without choosing a
    // default.
    void enterPressesTheDefaultOrTheFocusedButton_data()
    {
        QTest::addColumn<QString>("pressedField");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("pressed");
        QTest::newRow("at start, from cognome") << QString() << QStringLiteral("cognome") << QStringLiteral("CercaNum");
        QTest::newRow("tabbed to NumTel without a press")
            << QString() << QStringLiteral("NumTel") << QStringLiteral("CercaNum");
        QTest::newRow("after a press in NumTel")
            << QStringLiteral("NumTel") << QStringLiteral("NumTel") << QStringLiteral("CercaNominativo");
        QTest::newRow("after a press in Ind")
            << QStringLiteral("Ind") << QStringLiteral("Ind") << QStringLiteral("CercaLoc");
        QTest::newRow("after a press in Localita")
            << QStringLiteral("Localita") << QStringLiteral("Localita") << QStringLiteral("CercaLoc");
        QTest::newRow("after a press in NumCiv")
            << QStringLiteral("NumCiv") << QStringLiteral("NumCiv") << QStringLiteral("CercaLoc");
        QTest::newRow("tabbed from Localita to citta")
            << QStringLiteral("Localita") << QStringLiteral("citta") << QStringLiteral("CercaLoc");
        QTest::newRow("in the proxy port field")
            << QStringLiteral("Ind") << QStringLiteral("PortaProxy") << QStringLiteral("CercaLoc");
        QTest::newRow("focused update button")
            << QStringLiteral("NumTel") << QStringLiteral("btnUpdate") << QStringLiteral("btnUpdate");
        QTest::newRow("focused reset button") << QString() << QStringLiteral("btnReset") << QStringLiteral("btnReset");
        QTest::newRow("focused search button that is not default")
            << QString() << QStringLiteral("CercaLoc") << QStringLiteral("CercaLoc");
    }

    void enterPressesTheDefaultOrTheFocusedButton()
    {
        QFETCH(QString, pressedField);
        QFETCH(QString, focus);
        QFETCH(QString, pressed);
        // PortaProxy and its neighbours are hidden at first, and a hidden widget cannot take the
        // keyboard focus.
        OpenProxyEditor();
        if (!pressedField.isEmpty()) {
            QTest::mouseClick(Child(m_windows->form1.get(), qPrintable(pressedField)), Qt::LeftButton);
        }
        // Must follow the click, which moves the focus itself. In the row from Localita to citta,
        // the click makes CercaLoc the default, the focus then goes to citta, and Enter still
        // presses CercaLoc.
        Child(m_windows->form1.get(), qPrintable(focus))->setFocus(Qt::TabFocusReason);
        const QMap<QString, int> clicks =
            CountClicks([&] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); });
        // Comparing the whole map proves two things at once: the expected button was clicked
        // exactly once, and no other button was clicked.
        QCOMPARE(clicks, (QMap<QString, int> {{pressed, 1}}));
    }

    // Enter alone presses a button and Escape alone clears fields. With Shift or Ctrl held,
    // neither may lead to a button click, which is what CountClicks can see.
    void enterWithAModifierDoesNothing()
    {
        const QMap<QString, int> clicks = CountClicks([&] {
            QTest::keyClick(Child(m_windows->form1.get(), "cognome"), Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClick(Child(m_windows->form1.get(), "cognome"), Qt::Key_Escape, Qt::ControlModifier);
        });
        QVERIFY(clicks.isEmpty());
    }

    // Enter in the empty cognome field presses the initial default, CercaNum, whose handler
    // reports the missing surname. Exactly one message appears although citta is empty too, so the
    // first failed check ends the search.
    void enterRunsTheSearchWhichReportsItsOwnError()
    {
        QTest::keyClick(Child(m_windows->form1.get(), "cognome"), Qt::Key_Return);
        QCOMPARE(m_windows->scope->messages.size(), 1);
        QCOMPARE(m_windows->scope->messages[0].caption, QString::fromLatin1(rubricon::kApplicationTitle));
        QCOMPARE(m_windows->scope->messages[0].icon, QMessageBox::Critical);
        QCOMPARE(m_windows->scope->messages[0].text, QStringLiteral("Il campo Cognome non può essere vuoto."));
    }

    // With the surname present, the next complaint is about the empty town. The refusal must not
    // touch what was typed or change the status panel.
    void anErrorLeavesTheFieldsAsTyped()
    {
        Field("cognome")->setText(QStringLiteral("Rossi"));
        Field("nome")->setText(QStringLiteral("Mario"));
        QTest::mouseClick(Child(m_windows->form1.get(), "CercaNum"), Qt::LeftButton);
        QCOMPARE(m_windows->scope->messages.size(), 1);
        QCOMPARE(m_windows->scope->messages[0].text, QStringLiteral("Il campo Località non può essere vuoto."));
        QCOMPARE(Field("cognome")->text(), QStringLiteral("Rossi"));
        QCOMPARE(Field("nome")->text(), QStringLiteral("Mario"));
        QCOMPARE(m_windows->form1->StatusPanelText(2), QStringLiteral(" Pronto"));
    }

    void escapeClearsFiveFieldsWhereverTheFocusIs_data()
    {
        QTest::addColumn<QString>("focus");
        for (const char* focus : {"cognome", "Ind", "btnUpdate", "CercaNominativo", "HostProxy"}) {
            QTest::newRow(focus) << QString::fromLatin1(focus);
        }
    }

    // Each of the ten fields gets an "x" so that a wrongly cleared one and a wrongly kept one both
    // show. The click in Ind makes CercaLoc the default beforehand, which lets the end of the test
    // prove that Escape leaves that choice alone.
    void escapeClearsFiveFieldsWhereverTheFocusIs()
    {
        QFETCH(QString, focus);
        OpenProxyEditor();
        QTest::mouseClick(Child(m_windows->form1.get(), "Ind"), Qt::LeftButton);
        const char* all[] = {"cognome", "nome",   "citta",    "PrefNumTel", "NumTel",
                             "Ind",     "NumCiv", "Localita", "HostProxy",  "PortaProxy"};
        for (const char* name : all) {
            Field(name)->setText(QStringLiteral("x"));
        }
        Child(m_windows->form1.get(), qPrintable(focus))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        for (const char* name : all) {
            const bool cleared = QByteArray(name) == "cognome" || QByteArray(name) == "nome" ||
                                 QByteArray(name) == "citta" || QByteArray(name) == "PrefNumTel" ||
                                 QByteArray(name) == "NumTel";
            QCOMPARE(Field(name)->text(), cleared ? QString() : QStringLiteral("x"));
        }
        ExpectDefault(QStringLiteral("CercaLoc"));
        QVERIFY(m_windows->scope->messages.isEmpty());
    }

    // Checks both halves of the swap. isHidden() tells that a widget itself was hidden, while
    // isVisible() also requires its parents to be on screen.
    void proxyEditorTakesThePlaceOfTheCredits()
    {
        QTest::mouseClick(Child(m_windows->form1.get(), "ConfProxy"), Qt::LeftButton);
        for (const char* hidden : {"Label8", "Label9", "ConfProxy"}) {
            QVERIFY2(Child(m_windows->form1.get(), hidden)->isHidden(), hidden);
        }
        for (const char* shown : {"HostProxy", "PortaProxy", "btnProxy"}) {
            QVERIFY2(Child(m_windows->form1.get(), shown)->isVisible(), shown);
        }
        QCOMPARE(Field("HostProxy")->text(), QStringLiteral("IP / Hostname proxy"));
        QCOMPARE(Field("PortaProxy")->text(), QStringLiteral("Porta"));
    }

    // The text must match to the letter and the click must be a left one. A trailing blank,
    // different capitals or the right button leave the field as it is.
    void clickInHostClearsOnlyTheExactPlaceholder_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("after");
        QTest::newRow("placeholder, left click")
            << QStringLiteral("IP / Hostname proxy") << int(Qt::LeftButton) << QString();
        QTest::newRow("placeholder and a blank")
            << QStringLiteral("IP / Hostname proxy ") << int(Qt::LeftButton) << QStringLiteral("IP / Hostname proxy ");
        QTest::newRow("other case") << QStringLiteral("ip / hostname proxy") << int(Qt::LeftButton)
                                    << QStringLiteral("ip / hostname proxy");
        QTest::newRow("right click") << QStringLiteral("IP / Hostname proxy") << int(Qt::RightButton)
                                     << QStringLiteral("IP / Hostname proxy");
    }

    void clickInHostClearsOnlyTheExactPlaceholder()
    {
        QFETCH(QString, text);
        QFETCH(int, button);
        QFETCH(QString, after);
        OpenProxyEditor();
        Field("HostProxy")->setText(text);
        QTest::mouseClick(Field("HostProxy"), Qt::MouseButton(button));
        QCOMPARE(Field("HostProxy")->text(), after);
    }

    // Two Tabs lead from NumTel over CercaNominativo to HostProxy. Arriving by keyboard keeps the
    // placeholder, unlike a left click.
    void keyboardFocusLeavesTheHostPlaceholder()
    {
        OpenProxyEditor();
        Field("NumTel")->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), Field("HostProxy"));
        QCOMPARE(Field("HostProxy")->text(), QStringLiteral("IP / Hostname proxy"));
    }

    void portPlaceholderGoesWhenEverTheTextIsIt()
    {
        OpenProxyEditor();
        // A different text is needed first, because setting "Porta" on a field that already shows
        // it would change nothing.
        Field("PortaProxy")->setText(QStringLiteral("8080"));
        Field("PortaProxy")->setText(QStringLiteral("Porta"));
        QCOMPARE(Field("PortaProxy")->text(), QString());
    }

    // Zero and a negative number are stored as given, and blanks are ignored. A dollar sign
    // introduces hexadecimal: $1F90 is 4096 + 3840 + 144 = 8080.
    void acceptedPorts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("port");
        QTest::newRow("blanks around") << QStringLiteral(" 8080 ") << 8080;
        QTest::newRow("zero") << QStringLiteral("0") << 0;
        QTest::newRow("negative") << QStringLiteral("-5") << -5;
        QTest::newRow("hexadecimal") << QStringLiteral("$1F90") << 8080;
    }

    // The host is trimmed as well, from " proxy.lan " to "proxy.lan". An accepted port closes the
    // editor and brings the credits back.
    void acceptedPorts()
    {
        QFETCH(QString, typed);
        QFETCH(int, port);
        OpenProxyEditor();
        Field("HostProxy")->setText(QStringLiteral(" proxy.lan "));
        Field("PortaProxy")->setText(typed);
        QTest::mouseClick(Child(m_windows->form1.get(), "btnProxy"), Qt::LeftButton);
        QVERIFY(m_windows->scope->messages.isEmpty());
        QCOMPARE(m_windows->form1->Engine().State().ProxyHost, std::string("proxy.lan"));
        QCOMPARE(m_windows->form1->Engine().State().ProxyPort, port);
        for (const char* hidden : {"HostProxy", "PortaProxy", "btnProxy"}) {
            QVERIFY2(Child(m_windows->form1.get(), hidden)->isHidden(), hidden);
        }
        for (const char* shown : {"Label8", "Label9", "ConfProxy"}) {
            QVERIFY2(Child(m_windows->form1.get(), shown)->isVisible(), shown);
        }
    }

    void digitsTypedBehindThePlaceholderAreRefused()
    {
        // A port other than the typed one is stored beforehand, so the end of the test can show
        // that a refused entry leaves it in place.
        m_windows->form1->Engine().State().ProxyPort = 3128;
        OpenProxyEditor();
        Field("HostProxy")->setText(QStringLiteral("nuovo.proxy"));
        Field("PortaProxy")->setFocus();
        // Puts the cursor behind the placeholder without selecting it, so the digits are appended.
        // The text grows from "Porta" to "Porta8080" and never becomes exactly the placeholder
        // again, so it is not cleared on the way.
        Field("PortaProxy")->end(false);
        QTest::keyClicks(Field("PortaProxy"), QStringLiteral("8080"));
        QCOMPARE(Field("PortaProxy")->text(), QStringLiteral("Porta8080"));
        QTest::mouseClick(Child(m_windows->form1.get(), "btnProxy"), Qt::LeftButton);
        QCOMPARE(m_windows->scope->messages.size(), 1);
        QCOMPARE(m_windows->scope->messages[0].text, QStringLiteral("Porta del proxy non valida!"));
        // After the refusal only the port field is emptied. The new host has already been stored,
        // the old port remains, and the editor stays open for another try.
        QCOMPARE(Field("PortaProxy")->text(), QString());
        QCOMPARE(m_windows->form1->Engine().State().ProxyHost, std::string("nuovo.proxy"));
        QCOMPARE(m_windows->form1->Engine().State().ProxyPort, 3128);
        QVERIFY(Field("HostProxy")->isVisible());
        QVERIFY(Child(m_windows->form1.get(), "ConfProxy")->isHidden());
    }

    // The host field is never clicked, so it still holds its placeholder, and OK stores that text
    // like any other host.
    void hostPlaceholderIsStoredAsItIs()
    {
        OpenProxyEditor();
        Field("PortaProxy")->setText(QStringLiteral("8080"));
        QTest::mouseClick(Child(m_windows->form1.get(), "btnProxy"), Qt::LeftButton);
        QCOMPARE(m_windows->form1->Engine().State().ProxyHost, std::string("IP / Hostname proxy"));
    }

    void reopenedEditorShowsTheLastTexts()
    {
        OpenProxyEditor();
        Field("HostProxy")->setText(QStringLiteral("proxy.lan"));
        Field("PortaProxy")->setText(QStringLiteral("3128"));
        QTest::mouseClick(Child(m_windows->form1.get(), "btnProxy"), Qt::LeftButton);
        // Works a second time because OK has made ConfProxy visible again. The fields then show
        // the last entries and not the placeholders.
        OpenProxyEditor();
        QCOMPARE(Field("HostProxy")->text(), QStringLiteral("proxy.lan"));
        QCOMPARE(Field("PortaProxy")->text(), QStringLiteral("3128"));
    }

    // The path is appended to the server's address; the empty one stands for the bare product
    // address.
    void links_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("path");
        QTest::newRow("product address") << QStringLiteral("GOURL") << QString();
        QTest::newRow("coins") << QStringLiteral("Image2") << QStringLiteral("/donazioni.php");
        QTest::newRow("donation text") << QStringLiteral("Label12") << QStringLiteral("/donazioni.php");
    }

    void links()
    {
        QFETCH(QString, control);
        QFETCH(QString, path);
        QTest::mouseClick(Child(m_windows->form1.get(), qPrintable(control)), Qt::LeftButton);
        const QUrl expected(
            QStringLiteral("http://%1%2").arg(QString::fromStdString(m_windows->server->HostPort()), path));
        // Comparing the whole list also proves that one click opens one address and not several.
        QCOMPARE(m_windows->scope->openedAddresses, QList<QUrl> {expected});
    }

    // Twenty digits are typed and the first sixteen stay. The surname field serves as a contrast:
    // it takes 40 characters without cutting them.
    void telephoneFieldsStopAtSixteenCharacters()
    {
        for (const char* name : {"PrefNumTel", "NumTel"}) {
            QTest::keyClicks(Field(name), QStringLiteral("01234567890123456789"));
            QCOMPARE(Field(name)->text(), QStringLiteral("0123456789012345"));
        }
        QTest::keyClicks(Field("cognome"), QString(40, u'a'));
        QCOMPARE(Field("cognome")->text().size(), 40);
    }

    void tabOrderAndFirstFocus()
    {
        QCOMPARE(QApplication::focusWidget(), Field("cognome"));
        // Tab skips hidden widgets, so without the open editor its three controls would be missing
        // from the order.
        OpenProxyEditor();
        const QStringList expected {"cognome",         "nome",      "citta",      "CercaNum",  "Ind",        "NumCiv",
                                    "Localita",        "CercaLoc",  "btnReset",   "btnUpdate", "PrefNumTel", "NumTel",
                                    "CercaNominativo", "HostProxy", "PortaProxy", "btnProxy",  "cognome"};
        // Starts from the current focus and not from a fixed name, so the comparison also shows
        // that opening the editor left the focus in cognome.
        QStringList order {QApplication::focusWidget()->objectName()};
        // Seventeen names need sixteen Tabs. The last name repeats the first to show that the
        // order wraps around.
        for (int i = 1; i < expected.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            order << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(order, expected);
    }

    void everyControlHasAnAccessibleName()
    {
        QWidget* area = Child(m_windows->form1.get(), "centralwidget");
        QList<QWidget*> controls;
        for (QLineEdit* field : area->findChildren<QLineEdit*>()) {
            controls << field;
        }
        for (QPushButton* button : area->findChildren<QPushButton*>()) {
            controls << button;
        }
        for (ClickableLabel* label : area->findChildren<ClickableLabel*>()) {
            controls << label;
        }
        // Ten line edits, six buttons and four clickable labels, hidden ones included, since
        // findChildren ignores visibility. The count fails when a control is added or removed, so
        // the numbers must be updated along with the window.
        QCOMPARE(controls.size(), 10 + 6 + 4);
        for (QWidget* control : controls) {
            QVERIFY2(!control->accessibleName().isEmpty(), qPrintable(control->objectName()));
        }
    }

    // Closing during a fetch is refused; the fetch ends first.
    void closeRequestsWaitForTheExchange()
    {
        bool visibleAfterClose = false;
        bool busy = false;
        // RunBlocking has to run this function on another thread while the window's thread keeps
        // handling events: a blocking queued call made from the receiver's own thread would
        // deadlock. Because the caller waits for the inner function to finish, the two flags can
        // be plain local variables.
        m_windows->form1->RunBlocking([&] {
            QMetaObject::invokeMethod(
                m_windows->form1.get(),
                [&] {
                    m_windows->form1->close();
                    visibleAfterClose = m_windows->form1->isVisible();
                    // An override cursor is taken as the sign that the window shows itself as
                    // busy.
                    busy = QApplication::overrideCursor() != nullptr;
                },
                Qt::BlockingQueuedConnection);
        });
        QVERIFY(visibleAfterClose);
        QVERIFY(busy);
        // Once the exchange is over, the same request is accepted.
        QVERIFY(m_windows->form1->close());
    }

    void closingTheMainWindowEndsTheProgramWhateverIsOpen()
    {
        m_windows->form2->ShowCard();
        m_windows->form3->ShowList();
        bool closedByTheTest = false;
        bool othersOpen = false;
        // The zero timer fires only once the event loop runs. Closing before exec() would come too
        // early, as there would be no loop to end yet.
        QTimer::singleShot(0, m_windows->form1.get(), [this, &othersOpen] {
            // Records that both other windows were still open just before the close. Qt's own rule
            // of quitting when the last window closes would then not be enough by itself to end
            // the loop.
            othersOpen = m_windows->form2->isVisible() && m_windows->form3->isVisible();
            m_windows->form1->close();
        });
        // Only a program that failed to end gets here; it keeps a broken test from hanging.
        QTimer::singleShot(60000, qApp, [&closedByTheTest] {
            closedByTheTest = true;
            QApplication::quit();
        });
        QApplication::exec();
        QVERIFY(!closedByTheTest);
        QVERIFY(othersOpen);
    }

private:
    // The cast is unchecked, so the name must belong to a line edit.
    QLineEdit* Field(const char* name) { return static_cast<QLineEdit*>(Child(m_windows->form1.get(), name)); }
    QLabel* Label(const char* name) { return static_cast<QLabel*>(Child(m_windows->form1.get(), name)); }

    void OpenProxyEditor()
    {
        // ConfProxy is hidden while the editor is open, so calling this again then does nothing
        // and keeps the texts in the fields.
        if (Child(m_windows->form1.get(), "ConfProxy")->isVisible()) {
            QTest::mouseClick(Child(m_windows->form1.get(), "ConfProxy"), Qt::LeftButton);
        }
    }

    // Compares the window's own record with the isDefault() state of the three search buttons, so
    // that exactly the chosen one may be marked. A failed check returns from this helper only, and
    // the calling test goes on with its next statement.
    void ExpectDefault(const QString& chosen)
    {
        QCOMPARE(m_windows->form1->DefaultSearchButton()->objectName(), chosen);
        for (const char* name : {"CercaNum", "CercaLoc", "CercaNominativo"}) {
            QCOMPARE(static_cast<QPushButton*>(Child(m_windows->form1.get(), name))->isDefault(),
                     chosen == QLatin1String(name));
        }
    }

    // How often each button of the main window was pressed while action ran.
    QMap<QString, int> CountClicks(const std::function<void()>& action)
    {
        QMap<QString, int> clicks;
        QList<QMetaObject::Connection> connections;
        // The clicked signal is emitted for mouse, keyboard and programmatic clicks alike, so key
        // presses are counted too. A button that was not clicked gets no entry, which is why an
        // empty map means no clicks.
        for (QPushButton* button : m_windows->form1->findChildren<QPushButton*>()) {
            connections << connect(button, &QPushButton::clicked, this,
                                   [&clicks, button] { ++clicks[button->objectName()]; });
        }
        action();
        // The connected functions hold a reference to the local map, so they must be disconnected
        // before it is returned; a later click would otherwise write to a map that no longer
        // exists.
        for (const auto& connection : connections) {
            disconnect(connection);
        }
        return clicks;
    }

    // Owns the fixture and is set only between init and cleanup, so helpers that use it may be
    // called only from within a test.
    std::unique_ptr<ProgramWindows> m_windows;
};

// Provides main() with the application object that widgets need. Since the test class is declared
// in a .cpp file, its generated moc code has to be included after it.
QTEST_MAIN(UnitRubriconTest)
#include "UnitRubricon_test.moc"
