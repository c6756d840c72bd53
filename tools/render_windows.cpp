// Renders the three windows, filled with example results, to PNG files, so
// that the layouts can be looked at without a display.
#include "engine/lookup/hosts.h"
#include "engine/platform/platform.h"
#include "ui/UnitResults.h"
#include "ui/UnitResults2.h"
#include "ui/UnitRubricon.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>

#include <cstdio>

namespace {

// Saving fails when the folder does not exist, as nothing here creates it; the failure goes to
// stderr, so stdout lists just the files written.
bool Save(QWidget& window, const QDir& folder, const char* name)
{
    const QString path = folder.filePath(QString::fromLatin1(name));
    if (window.grab().save(path, "PNG")) {
        std::printf("%s\n", qPrintable(path));
        return true;
    }
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int main(int argc, char* argv[])
{
    // This must come before the QApplication, whose constructor picks the platform plugin. A value
    // the caller has set is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    // Counted after the QApplication is made, since it takes the options that Qt knows, such as
    // -platform, out of argc.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));

    TForm1 Form1(rubricon::Hosts::FromEnvironment(), rubricon::TempDirectory());
    TForm2 Form2;
    TForm3 Form3;
    Form1.AttachResultWindows(&Form2, &Form3);

    const struct {
        const char* field;
        const char* text;
    } typed[] = {
        {"cognome", "Rossi"}, {"nome", "Mario"}, {"citta", "Milano"}, {"PrefNumTel", "02"}, {"NumTel", "1234567"}};
    // The fields are found by object name, so a field renamed in the form must be renamed here
    // too.
    for (const auto& entry : typed) {
        Form1.findChild<QLineEdit*>(QString::fromLatin1(entry.field))->setText(QString::fromUtf8(entry.text));
    }

    rubricon::Contact contact;
    contact.name = "D'Amico Nicol\xF2";
    contact.phone = "02 1234567";
    contact.town = "Milano";
    contact.cap = "20121";
    // Contact texts are Windows-1252 bytes: \xE0 is an accented a. The space after it ends the
    // escape, which would swallow a digit or a letter from a to f.
    contact.address = "Via della Libert\xE0 12";
    contact.mapLink = "http://www.infobel.com/it/italy/map.aspx?id=42&z=15";
    Form2.SetContact(contact);

    Form3.SetListText(
        "Rossi Mario - Via Roma 1 - 20121 Milano (MI) - 02 1234567\r\n"
        "Rossi Maria Grazia - Corso Buenos Aires 45 - 20124 Milano (MI) - 02 7654321\r\n"
        "Rossi & Figli S.n.c. - Via Cant\xF9 3 - 20123 Milano (MI) - 02 5550123");

    bool saved = true;
    for (auto [window, name] : {std::pair<QWidget*, const char*> {&Form1, "main-window.png"},
                                {&Form2, "contact-card.png"},
                                {&Form3, "result-list.png"}}) {
        // The main window fits its texts when it is first shown, so grabbing it unshown would give
        // unfitted ones.
        window->show();
        // Save stands before saved, so a failed window does not stop the later ones from being
        // written.
        saved = Save(*window, folder, name) && saved;
    }
    return saved ? 0 : 1;
}
