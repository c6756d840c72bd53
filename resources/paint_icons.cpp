// Paints the program's icon into a freedesktop icon theme folder: a PNG for
// each size asked for, each painted afresh at that size, and a scalable SVG
// of the same painting, made of vector shapes only.
#include "resources/directory_picture.h"

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgGenerator>

#include <cstdio>

namespace {

// The picture is drawn on a 128-unit square, so the SVG keeps that as its view box.
constexpr int kSvgSide = 128;

bool MakeFolder(const QString& path)
{
    if (QDir().mkpath(path)) {
        return true;
    }
    std::fprintf(stderr, "cannot create %s\n", qPrintable(path));
    return false;
}

bool WritePng(const QDir& theme, int side)
{
    const QString folder = theme.filePath(QStringLiteral("%1x%1/apps").arg(side));
    if (!MakeFolder(folder)) {
        return false;
    }
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        rubricon::artwork::PaintDirectory(painter, QRectF(0, 0, side, side));
    }
    const QString path = QDir(folder).filePath(QStringLiteral("rubricon.png"));
    if (image.save(path, "PNG")) {
        return true;
    }
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

bool WriteSvg(const QDir& theme)
{
    const QString folder = theme.filePath(QStringLiteral("scalable/apps"));
    if (!MakeFolder(folder)) {
        return false;
    }
    const QString path = QDir(folder).filePath(QStringLiteral("rubricon.svg"));
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(QSize(kSvgSide, kSvgSide));
    svg.setViewBox(QRect(0, 0, kSvgSide, kSvgSide));
    svg.setTitle(QStringLiteral("Rubricon"));
    svg.setDescription(QStringLiteral("Un elenco telefonico aperto con una cornetta in copertina"));
    QPainter painter;
    if (!painter.begin(&svg)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    rubricon::artwork::PaintDirectory(painter, QRectF(0, 0, kSvgSide, kSvgSide));
    return painter.end();
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s THEME_FOLDER [PNG_SIDE...]\n", argv[0]);
        return 2;
    }
    const QDir theme(QString::fromLocal8Bit(argv[1]));
    for (int i = 2; i < argc; ++i) {
        bool number = false;
        const int side = QString::fromLatin1(argv[i]).toInt(&number);
        if (!number || side <= 0) {
            std::fprintf(stderr, "not a size in pixels: %s\n", argv[i]);
            return 2;
        }
        if (!WritePng(theme, side)) {
            return 1;
        }
    }
    return WriteSvg(theme) ? 0 : 1;
}
