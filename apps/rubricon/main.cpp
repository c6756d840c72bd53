#include "engine/build_config.h"
#include "engine/calls/monitor_address.h"
#include "engine/lookup/hosts.h"
#include "engine/platform/platform.h"
#include "engine/text/errors.h"
#include "ui/UnitRubricon.h"
#include "ui/call_list_on_demand.h"
#include "ui/call_settings.h"
#include "ui/font_configuration.h"
#include "ui/pictures.h"
#include "ui/qt_translations.h"

#include <QApplication>
#include <QMenu>
#include <QShortcut>
#include <QSystemTrayIcon>

#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

int main(int argc, char* argv[])
{
    // As every Debian program answers it, before anything needs a display.
    if (argc == 2 && std::string_view(argv[1]) == "--version") {
        std::printf("rubricon %s\n", rubricon::kVersionText);
        return 0;
    }
    // For scripts and tests: the call list on this monitor for this run, the saved setting untouched.
    std::optional<rubricon::MonitorAddress> monitor;
    if (argc >= 2 && std::string_view(argv[1]) == "--chiamate") {
        try {
            if (argc != 3) {
                throw rubricon::Error("--chiamate vuole HOST[:PORTA] del monitor delle chiamate");
            }
            monitor = rubricon::ReadMonitorAddress(argv[2]);
        } catch (const rubricon::Error& wrong) {
            std::fprintf(stderr, "rubricon: %s\n", wrong.what());
            return 2;
        }
    }
    rubricon::ui::FontConfigurationLoad fonts;
    QApplication application(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(rubricon::kApplicationTitle));
    QApplication::setWindowIcon(rubricon::ui::PictureIcon(QStringLiteral(":/artwork/rubricon.png")));
    // Without the translations installed Qt's own texts stay in English; the program works the same.
    rubricon::ui::InstallItalianQtTexts();

    // The window's fields lay out their text as they are made, which needs the fonts.
    fonts.Wait();
    const rubricon::Hosts hosts = rubricon::Hosts::FromEnvironment();
    // The card and list windows are made by the main window when first needed, after its creation handler.
    TForm1 Form1(hosts, rubricon::TempDirectory());

    // The call list is reached from the tray and by a key, so that no control of the main window moves.
    std::unique_ptr<QSystemTrayIcon> tray;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        tray = std::make_unique<QSystemTrayIcon>(QApplication::windowIcon());
    }
    CallListOnDemand calls(Form1, hosts, tray.get());
    QMenu trayMenu;
    trayMenu.addAction(QStringLiteral("&Chiamate"), [&calls] { calls.Show(); });
    trayMenu.addAction(QStringLiteral("&Impostazioni delle chiamate..."), [&calls] { calls.EditSettings(); });
    trayMenu.addSeparator();
    trayMenu.addAction(QStringLiteral("&Esci"), [&Form1] { Form1.close(); });
    if (tray) {
        tray->setContextMenu(&trayMenu);
        tray->setToolTip(QString::fromLatin1(rubricon::kApplicationTitle));
        tray->show();
    }
    QShortcut listKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), &Form1);
    QObject::connect(&listKey, &QShortcut::activated, [&calls] { calls.Show(); });

    Form1.show();
    if (monitor) {
        calls.Show();
        calls.Window().Follow(*monitor);
    } else if (rubricon::ui::LoadCallSettings(rubricon::ui::ProgramSettings()).following) {
        calls.Window();
    }
    return QApplication::exec();
}
