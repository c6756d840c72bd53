/*
 * Decodes PNG pictures by path; one that cannot be read comes back as a null pixmap.
 */
#include "ui/pictures.h"

#include <QImageReader>

namespace rubricon::ui {

QPixmap Picture(const QString& path)
{
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

QIcon PictureIcon(const QString& path)
{
    return QIcon(Picture(path));
}

} // namespace rubricon::ui
