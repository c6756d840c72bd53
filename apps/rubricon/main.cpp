#include "engine/build_config.h"
#include "engine/hosts.h"
#include "engine/platform.h"
#include "ui/UnitResults.h"
#include "ui/UnitResults2.h"
#include "ui/UnitRubricon.h"
#include "ui/qt_translations.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(rubricon::kApplicationTitle));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/artwork/rubricon.png")));
    // Without the translations installed Qt's own texts stay in English; the program works the same.
    rubricon::ui::InstallItalianQtTexts();

    // In this order: the main window's creation handler runs before the others exist.
    TForm1 Form1(rubricon::Hosts::FromEnvironment(), rubricon::TempDirectory());
    TForm2 Form2;
    TForm3 Form3;
    Form1.AttachResultWindows(&Form2, &Form3);

    Form1.show();
    return QApplication::exec();
}
