/*
 * Installs Qt's Italian texts once and then checks them where a user meets them: on standard
 * buttons, in the save dialog and in a field's context menu. The program's own message boxes are
 * checked to keep their caption, text and OK button. Modal dialogs block the code that opens them,
 * so those tests go through LookAtModalDialog, which inspects the dialog from a timer while it is
 * open. Checks inside the look callback leave just that callback when they fail.
 */
#include "engine/build_config.h"
#include "ui/UnitResults2.h"
#include "ui/message_box.h"
#include "ui/qt_translations.h"
#include "window_test_support.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <functional>

using rubricon::ui::MessageBox;
using namespace rubricon::test;

namespace {

// Runs show, which opens a modal dialog, and hands that dialog to look at before closing it.
void LookAtModalDialog(const std::function<void()>& show, const std::function<void(QWidget*)>& look)
{
    bool looked = false;
    QTimer poll;
    // show does not return while its dialog is open, but the dialog's event loop still delivers
    // timer ticks. The timer is therefore started before show, and ticks that find no visible
    // modal window yet do nothing.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog == nullptr || !dialog->isVisible()) {
            return;
        }
        // Stopped before look runs, so that events processed inside look cannot bring this handler
        // in a second time.
        poll.stop();
        look(dialog);
        looked = true;
        // Closing ends the dialog's event loop and lets show return. A failed check in look
        // returns from look alone, so this line is still reached and the test does not hang.
        dialog->close();
    });
    poll.start(10);
    show();
    QVERIFY2(looked, "no modal dialog came up");
}

QStringList ActionTexts(QMenu* menu)
{
    // An entry such as "&Copia" followed by a tab and its shortcut gives "&Copia"; the ampersand
    // that marks the access key stays, so expected texts must include it.
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        if (!action->isSeparator()) {
            texts << action->text().section(u'\t', 0, 0); // without the shortcut
        }
    }
    return texts;
}

} // namespace

// Qt's own texts as the program installs them, whatever the locale the tests run in.
class QtTranslationsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // A fixed English default means that Italian texts found later come from the installed
        // translation and not from the machine's settings.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        QVERIFY2(rubricon::ui::InstallItalianQtTexts(), "qtbase_it.qm is not installed");
    }

    void standardButtonsAreItalian_data()
    {
        // The button travels through the table as a plain int and is cast back to the enum in the
        // test.
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("text");
        QTest::newRow("Cancel") << int(QMessageBox::Cancel) << QStringLiteral("Annulla");
        QTest::newRow("Save") << int(QMessageBox::Save) << QStringLiteral("Salva");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << QStringLiteral("&Sì");
        QTest::newRow("Close") << int(QMessageBox::Close) << QStringLiteral("Chiudi");
    }

    void standardButtonsAreItalian()
    {
        QFETCH(int, button);
        QFETCH(QString, text);
        // The box is never shown: its button exists, with its text, as soon as the box is
        // constructed.
        QMessageBox box(QMessageBox::Question, QStringLiteral("Rubricon"), QStringLiteral("?"),
                        QMessageBox::StandardButton(button));
        QCOMPARE(box.button(QMessageBox::StandardButton(button))->text(), text);
    }

    void theProgramsBoxesKeepTheirOwnTexts_data()
    {
        QTest::addColumn<bool>("error");
        QTest::addColumn<QString>("caption");
        QTest::newRow("error box") << true << QString::fromLatin1(rubricon::kApplicationTitle);
        QTest::newRow("information") << false << QStringLiteral("Information");
    }

    void theProgramsBoxesKeepTheirOwnTexts()
    {
        QFETCH(bool, error);
        QFETCH(QString, caption);
        const QString text = QStringLiteral("Porta del proxy non valida!");
        // No WindowTestScope is alive here. It would record the message instead of opening a box,
        // and there would be no dialog to look at.
        LookAtModalDialog(
            [&] { error ? MessageBox::ShowError(nullptr, text) : MessageBox::ShowInformation(nullptr, text); },
            [&](QWidget* dialog) {
                auto* box = qobject_cast<QMessageBox*>(dialog);
                QVERIFY(box != nullptr);
                QCOMPARE(box->windowTitle(), caption);
                QCOMPARE(box->text(), text);
                QCOMPARE(box->buttons().size(), 1);
                QCOMPARE(box->buttons().constFirst()->text(), QStringLiteral("OK"));
            });
    }

    void saveDialogIsItalianWithTheProgramsFilter()
    {
        WindowTestScope scope;
        const QString previousDirectory = QDir::currentPath();
        // The scope's temporary folder becomes the current one, so a file saved under a relative
        // name would land there and be caught by the last check.
        QVERIFY(QDir::setCurrent(scope.temp.path()));
        TForm3 list;
        list.ShowList();
        LookAtModalDialog([&] { QTest::mouseClick(Child(&list, "Salva"), Qt::LeftButton); },
                          [&](QWidget* dialog) {
                              auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
                              QVERIFY(fileDialog != nullptr);
                              QCOMPARE(fileDialog->windowTitle(), QStringLiteral("Salva come"));
                              QCOMPARE(fileDialog->nameFilters(), QStringList {QStringLiteral("Text file (*.txt)")});
                              QStringList labels;
                              for (const QLabel* label : fileDialog->findChildren<QLabel*>()) {
                                  labels << label->text();
                              }
                              QVERIFY2(labels.contains(QStringLiteral("&Nome del file:")),
                                       qPrintable(labels.join(u'|')));
                          });
        // Restored while scope still exists, because its folder is removed with it. The dialog was
        // closed without a choice, so the folder must hold no file.
        QDir::setCurrent(previousDirectory);
        QVERIFY(QDir(scope.temp.path()).entryList(QDir::Files).isEmpty());
    }

    void fieldMenusAreItalian()
    {
        QLineEdit field(QStringLiteral("Rossi"));
        field.selectAll();
        // The menu is created for the caller to delete, hence the owning pointer.
        std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
        const QStringList texts = ActionTexts(menu.get());
        for (const QString& expected : {QStringLiteral("&Copia"), QStringLiteral("&Incolla")}) {
            QVERIFY2(texts.contains(expected), qPrintable(texts.join(u'|')));
        }
    }
};

QTEST_MAIN(QtTranslationsTest)
#include "qt_translations_test.moc"
