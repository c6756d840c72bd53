/*
 * Tolerant parsing corrects small slips, such as a space, before opening.
 */
#include "ui/web_address.h"

#include <QDesktopServices>
#include <QUrl>

namespace rubricon::ui {

void OpenWebAddress(const QString& address)
{
    QDesktopServices::openUrl(QUrl(address, QUrl::TolerantMode));
}

} // namespace rubricon::ui
