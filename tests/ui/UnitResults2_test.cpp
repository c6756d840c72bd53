/*
 * Checks the result-list window TForm3: its layout, the text it shows, saving through the file
 * dialog, and its behaviour on keys and closing. Qt Test runs init before and cleanup after each
 * data row, so every row has its own window and temporary directory. Tests that save queue the
 * dialog's answer first, then click Salva, then look at the file on disk and at the message boxes
 * recorded in m_scope.
 */
#include "engine/build_config.h"
#include "ui/UnitResults2.h"
#include "ui/message_box.h"
#include "ui/save_dialog.h"
#include "window_test_support.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using rubricon::ui::SaveDialog;
using namespace rubricon::test;

// A fresh result list per test, in a current directory of its own.
class UnitResults2Test : public QObject {
    Q_OBJECT

private slots:
    // The current directory belongs to the whole process, so the former one is noted before the
    // change and put back by cleanup.
    void init()
    {
        m_scope = std::make_unique<WindowTestScope>();
        m_previousDirectory = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_scope->temp.path()));
        m_list = std::make_unique<TForm3>();
    }
    void cleanup()
    {
        // The window goes first, while the scope it was made under still stands; the current
        // directory is left before the scope that holds it is released.
        m_list.reset();
        QDir::setCurrent(m_previousDirectory);
        m_scope.reset();
    }

    void layout()
    {
        QCOMPARE(m_list->objectName(), QStringLiteral("Form3"));
        QCOMPARE(m_list->windowTitle(), QStringLiteral("Risultati della ricerca"));
        QCOMPARE(m_list->size(), QSize(666, 480));
        QVERIFY(m_list->windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(m_list->isHidden());
        QCOMPARE(Child(m_list.get(), "Lista")->geometry(), QRect(8, 8, 649, 393));
        QCOMPARE(Child(m_list.get(), "Salva")->geometry(), QRect(152, 408, 177, 65));
        QCOMPARE(Child(m_list.get(), "Ritorna")->geometry(), QRect(336, 408, 177, 65));
        QVERIFY(static_cast<QPushButton*>(Child(m_list.get(), "Ritorna"))->isDefault());
        // Passing the name as the message tells which of the three controls failed.
        for (const char* name : {"Lista", "Salva", "Ritorna"}) {
            QVERIFY2(!Child(m_list.get(), name)->accessibleName().isEmpty(), name);
        }
    }

    void keepsItsDesignedSizeAndItsControlsPlaces_data()
    {
        QTest::addColumn<QSize>("requested");
        QTest::newRow("shrunk to a title bar") << QSize(191, 28);
        QTest::newRow("narrower") << QSize(300, 600);
        QTest::newRow("larger") << QSize(900, 700);
    }

    void keepsItsDesignedSizeAndItsControlsPlaces()
    {
        QFETCH(QSize, requested);
        const QSize designed(666, 480);
        QCOMPARE(m_list->minimumSize(), designed);
        const QMap<QString, QRect> places = ControlPlaces(m_list.get());
        QVERIFY(places.contains(QStringLiteral("Lista")));
        m_list->ShowList();
        QVERIFY(QTest::qWaitForWindowExposed(m_list.get()));
        m_list->resize(requested);
        // The window system may apply a resize late, so the comparison is retried. expandedTo
        // takes the larger value per dimension: 191x28 gives 666x480, 300x600 gives 666x600, and
        // 900x700 stays as it is.
        QTRY_COMPARE(m_list->size(), requested.expandedTo(designed));
        // Growing the window must not move or stretch a control either, which the "larger" row
        // shows.
        QCOMPARE(ControlPlaces(m_list.get()), places);
    }

    void listIsReadOnlyPlainTextThatWraps()
    {
        auto* lista = Lista();
        QVERIFY(lista->isReadOnly());
        QCOMPARE(lista->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(lista->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(lista->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // One text tests two things: the tags must appear as typed characters, and CR LF must show
        // as a single line break.
        m_list->SetListText("<b>Rossi</b>\r\nVerdi");
        QCOMPARE(lista->toPlainText(), QStringLiteral("<b>Rossi</b>\nVerdi"));
    }

    void tabOrderStartsOnRitorna()
    {
        QCOMPARE(Child(m_list.get(), "Ritorna")->nextInFocusChain(), Child(m_list.get(), "Salva"));
        m_list->ShowList();
        // No widget of the window has the application's focus until the window is active, hence
        // the wait.
        QVERIFY(QTest::qWaitForWindowActive(m_list.get()));
        QCOMPARE(QApplication::focusWidget(), Child(m_list.get(), "Ritorna"));
    }

    void savesTheListByteForByte_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("entries with CR LF, no final break") << QByteArray("Rossi Mario\r\nVerdi Anna\r\nBianchi Ugo");
        QTest::newRow("final break kept") << QByteArray("Rossi Mario\r\n");
        // Each accented letter is one byte here; a save that converted to UTF-8 would turn \xF2
        // into two bytes and fail the comparison.
        QTest::newRow("accented letters as single bytes") << QByteArray("Nicol\xF2 Cant\xF9 citt\xE0 \xE8");
        QTest::newRow("empty list: empty file") << QByteArray();
    }

    // The widget reports its line breaks as a lone \n, so the saved bytes have to match the text
    // given to SetListText, not what toPlainText returns.
    void savesTheListByteForByte()
    {
        QFETCH(QByteArray, text);
        m_list->SetListText(text.toStdString());
        const QString path = m_scope->TempFile(QStringLiteral("lista.txt"));
        SaveDialog::SetNextAnswer(path);
        ClickSalva();
        QVERIFY(m_scope->messages.isEmpty());
        QCOMPARE(ReadWholeFile(path), text);
    }

    void dialogStartsInTheCurrentDirectoryWithTheLastName()
    {
        m_list->SetListText("A");
        // An answer of std::nullopt stands for a cancelled dialog.
        SaveDialog::SetNextAnswer(std::nullopt);
        ClickSalva();
        QCOMPARE(SaveDialog::LastAskedFolder(), QDir::currentPath());
        QCOMPARE(SaveDialog::LastAskedName(), QString());

        // The name is typed without an extension: the file written is risultati.txt, and nothing
        // is created under the bare name.
        const QString typed = m_scope->TempFile(QStringLiteral("risultati"));
        SaveDialog::SetNextAnswer(typed);
        ClickSalva();
        QCOMPARE(ReadWholeFile(typed + QStringLiteral(".txt")), QByteArray("A"));
        QVERIFY(!QFile::exists(typed));

        // What the dialog offers can only be seen by opening it again, so a cancelled round reads
        // the name remembered from the save before.
        SaveDialog::SetNextAnswer(std::nullopt);
        ClickSalva();
        QCOMPARE(SaveDialog::LastAskedName(), typed + QStringLiteral(".txt"));
        // A cancelled dialog leaves the remembered name as it was.
        SaveDialog::SetNextAnswer(std::nullopt);
        ClickSalva();
        QCOMPARE(SaveDialog::LastAskedName(), typed + QStringLiteral(".txt"));
    }

    void cancelWritesNothing()
    {
        m_list->SetListText("A");
        SaveDialog::SetNextAnswer(std::nullopt);
        ClickSalva();
        // This folder is also the current directory, so a file written under a relative name would
        // show up here too.
        QVERIFY(QDir(m_scope->temp.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(m_scope->messages.isEmpty());
    }

    // Replacing a file loses what it held: the user is asked first, about
    // the name that will be written, ".txt" included; "No" writes nothing.
    void asksBeforeReplacingAnExistingFile_data()
    {
        // "typed" is what the dialog returns, "answer" the reply to the question, and "replaced"
        // whether lista.txt must hold the new text afterwards.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("full name, Sì") << QStringLiteral("lista.txt") << true << true;
        QTest::newRow("full name, No") << QStringLiteral("lista.txt") << false << false;
        QTest::newRow("name without extension, Sì") << QStringLiteral("lista") << true << true;
        QTest::newRow("name without extension, No") << QStringLiteral("lista") << false << false;
    }

    void asksBeforeReplacingAnExistingFile()
    {
        QFETCH(QString, typed);
        QFETCH(bool, answer);
        QFETCH(bool, replaced);
        const QString existing = m_scope->TempFile(QStringLiteral("lista.txt"));
        // The old content is 500 bytes and the new one 5, so a write that failed to truncate would
        // leave 495 old bytes behind and be noticed.
        WriteWholeFile(existing, QByteArray(500, 'x'));
        m_list->SetListText("nuova");
        SaveDialog::SetNextAnswer(m_scope->TempFile(typed));
        // Both answers have to be waiting before the click, because the checks follow it directly.
        rubricon::ui::MessageBox::AnswerNextQuestion(answer);
        ClickSalva();

        // Exactly one box means that the question was asked once and no error box came after it.
        QCOMPARE(m_scope->messages.size(), 1);
        QCOMPARE(m_scope->messages[0].icon, QMessageBox::Question);
        QCOMPARE(m_scope->messages[0].caption, QString::fromLatin1(rubricon::kApplicationTitle));
        QCOMPARE(m_scope->messages[0].text, QStringLiteral("Il file «lista.txt» esiste già. Sostituirlo?"));
        QCOMPARE(m_scope->messages[0].owner, m_list.get());
        QCOMPARE(ReadWholeFile(existing), replaced ? QByteArray("nuova") : QByteArray(500, 'x'));
        // The folder must hold lista.txt alone; with "lista" typed, a file under the bare name
        // would fail here.
        QCOMPARE(QDir(m_scope->temp.path()).entryList(QDir::Files), QStringList {QStringLiteral("lista.txt")});
        QCOMPARE(Lista()->toPlainText(), QStringLiteral("nuova"));
    }

    // An existing "lista" is no reason to ask, since the file to be written is lista.txt. The
    // older file must keep its content.
    void aNewFileIsWrittenWithoutAQuestion()
    {
        WriteWholeFile(m_scope->TempFile(QStringLiteral("lista")), "a file without extension");
        m_list->SetListText("nuova");
        SaveDialog::SetNextAnswer(m_scope->TempFile(QStringLiteral("lista")));
        ClickSalva();
        QVERIFY(m_scope->messages.isEmpty());
        QCOMPARE(ReadWholeFile(m_scope->TempFile(QStringLiteral("lista.txt"))), QByteArray("nuova"));
        QCOMPARE(ReadWholeFile(m_scope->TempFile(QStringLiteral("lista"))), QByteArray("a file without extension"));
    }

    void aFileThatCannotBeCreatedEndsInTheErrorBox()
    {
        m_list->SetListText("A");
        // The folder "manca" is never made, so creating a file inside it has to fail.
        const QString path = m_scope->TempFile(QStringLiteral("manca/lista.txt"));
        SaveDialog::SetNextAnswer(path);
        ClickSalva();
        QCOMPARE(m_scope->messages.size(), 1);
        QCOMPARE(m_scope->messages[0].caption, QString::fromLatin1(rubricon::kApplicationTitle));
        QCOMPARE(m_scope->messages[0].text,
                 QStringLiteral("Cannot create file \"%1\". No such file or directory.").arg(path));
        QCOMPARE(m_scope->messages[0].owner, m_list.get());
        // The failed save leaves the list's text in place, so the user can try another name.
        QCOMPARE(Lista()->toPlainText(), QStringLiteral("A"));
    }

    void enterPressesTheFocusedButtonOnly_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QString>("pressed");
        QTest::newRow("Ritorna") << QStringLiteral("Ritorna") << QStringLiteral("Ritorna");
        QTest::newRow("Salva") << QStringLiteral("Salva") << QStringLiteral("Salva");
        // An empty "pressed" means that neither button may react, although Ritorna is the default
        // button.
        QTest::newRow("Lista does nothing") << QStringLiteral("Lista") << QString();
    }

    void enterPressesTheFocusedButtonOnly()
    {
        QFETCH(QString, focus);
        QFETCH(QString, pressed);
        m_list->ShowList();
        QSignalSpy salva(static_cast<QPushButton*>(Child(m_list.get(), "Salva")), &QPushButton::clicked);
        QSignalSpy ritorna(static_cast<QPushButton*>(Child(m_list.get(), "Ritorna")), &QPushButton::clicked);
        // Return on Salva opens the save dialog; the queued cancel ends it without writing a file.
        SaveDialog::SetNextAnswer(std::nullopt);
        QTest::keyClick(Child(m_list.get(), qPrintable(focus)), Qt::Key_Return);
        QCOMPARE(salva.count(), pressed == QStringLiteral("Salva") ? 1 : 0);
        QCOMPARE(ritorna.count(), pressed == QStringLiteral("Ritorna") ? 1 : 0);
        QCOMPARE(m_list->isHidden(), pressed == QStringLiteral("Ritorna"));
        SaveDialog::SetNextAnswer(std::nullopt);
        QTest::keyClick(Child(m_list.get(), qPrintable(focus)), Qt::Key_Escape);
        // The counts are not reset after Return, so an unchanged sum proves that Escape pressed
        // nothing. With the focus on Ritorna the sum is 1 from Return and must still be 1.
        QCOMPARE(salva.count() + ritorna.count(), pressed.isEmpty() ? 0 : 1);
    }

    void closingHides()
    {
        m_list->ShowList();
        QVERIFY(m_list->close());
        QVERIFY(m_list->isHidden());
        // With this attribute off, closing the list does not count towards Qt's quitting when the
        // last window closes.
        QVERIFY(!m_list->testAttribute(Qt::WA_QuitOnClose));
    }

private:
    // The cast is unchecked: the control named "Lista" has to be a QPlainTextEdit.
    QPlainTextEdit* Lista() { return static_cast<QPlainTextEdit*>(Child(m_list.get(), "Lista")); }
    void ClickSalva() { QTest::mouseClick(Child(m_list.get(), "Salva"), Qt::LeftButton); }

    // Members are destroyed in reverse order, so the window also goes before the scope if cleanup
    // has not released them.
    std::unique_ptr<WindowTestScope> m_scope;
    std::unique_ptr<TForm3> m_list;
    QString m_previousDirectory;
};

// Supplies main with an application object, which widgets need before they can be made; the moc
// file is included below because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(UnitResults2Test)
#include "UnitResults2_test.moc"
