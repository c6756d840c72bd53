#include "engine/build_config.h"
#include "engine/lookup/hosts.h"
#include "engine/platform/platform.h"
#include "ui/UnitRubricon.h"
#include "ui/font_configuration.h"
#include "ui/pictures.h"
#include "ui/qt_translations.h"

#include <QApplication>

#include <cstdio>
#include <string_view>

int main(int argc, char* argv[])
{
    // As every Debian program answers it, before anything needs a display.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("rubricon %s\n", rubricon::kVersionText);
        return 0;
    }
    rubricon::ui::FontConfigurationLoad fonts;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(rubricon::kApplicationTitle));
    QApplication::setWindowIcon(rubricon::ui::PictureIcon(QStringLiteral(":/artwork/rubricon.png")));
    // Without the translations installed Qt's own texts stay in English; the program works the same.
    rubricon::ui::InstallItalianQtTexts();

    // The window's fields lay out their text as they are made, which needs the fonts.
    fonts.Wait();
    // The card and list windows are made by the main window when first needed, after its creation handler.
    TForm1 Form1(rubricon::Hosts::FromEnvironment(), rubricon::TempDirectory());

    Form1.show();
    return QApplication::exec();
}
