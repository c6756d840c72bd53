/*
 * Loads Qt's Italian catalogue and hands it to the application.
 */
#include "ui/qt_translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace rubricon::ui {

bool InstallItalianQtTexts()
{
    // The application owns the translator, which has to outlive this call because
    // installTranslator() keeps only a pointer.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_it"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

} // namespace rubricon::ui
