// Paints the windows' pictures and the program's icons into PNG files, so
// that every picture of the product is made by the product's own code.
#include "resources/directory_picture.h"

#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <functional>

namespace {

using namespace rubricon::artwork;

// The size is set in pixels, not points, so the text keeps its proportion to the fixed image sizes
// whatever resolution the screen reports.
QFont SansFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("Sans Serif"));
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QImage Logo()
{
    QImage image(309, 90, QImage::Format_ARGB32_Premultiplied);
    image.fill(kCream);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box ends at x = 86, and the texts start at 92 and 94, clear of it; 5 pixels stay free
    // above and below in the height of 90.
    PaintDirectory(painter, QRectF(6, 5, 80, 80));
    painter.setPen(kBlue);
    painter.setFont(SansFont(40, true));
    painter.drawText(QRectF(92, 8, 215, 48), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Rubricon"));
    painter.setPen(kRed);
    painter.setFont(SansFont(13, false));
    painter.drawText(QRectF(94, 56, 215, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("elenchi telefonici italiani"));
    return image;
}

QImage Coins()
{
    QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The array's order is the painting order: the last coin, in the middle, overlaps both others
    // and must come after them to lie on top.
    const struct {
        QPointF centre;
        qreal radius;
        bool gold;
    } coins[] = {{{34, 62}, 27, false}, {{66, 64}, 25, true}, {{50, 36}, 29, true}};
    for (const auto& coin : coins) {
        // The light comes from the upper left: for a radius of 27 the gradient starts 9 pixels
        // left of and above the centre and reaches 43.2. The farthest point of the rim is about
        // 39.7 away, so the darkest tone is approached but not reached inside the coin.
        QRadialGradient shine(coin.centre - QPointF(coin.radius / 3, coin.radius / 3), coin.radius * 1.6);
        const QColor metal = coin.gold ? QColor(0xe8, 0xb9, 0x3a) : QColor(0xc9, 0xcc, 0xd1);
        shine.setColorAt(0, metal.lighter(140));
        shine.setColorAt(1, metal.darker(130));
        painter.setPen(QPen(metal.darker(160), 1.5));
        painter.setBrush(shine);
        painter.drawEllipse(coin.centre, coin.radius, coin.radius);
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(coin.centre, coin.radius - 5, coin.radius - 5);
        painter.setFont(SansFont(static_cast<int>(coin.radius), true));
        // The euro sign takes the dark pen of the rims and is centred in the square around the
        // coin, so it follows the coin's centre and radius.
        painter.drawText(
            QRectF(coin.centre.x() - coin.radius, coin.centre.y() - coin.radius, 2 * coin.radius, 2 * coin.radius),
            Qt::AlignCenter, QString(QChar(0x20AC)));
    }
    return image;
}

// Builds the map in layers, each covering the one before: the coloured areas, the white grid, the
// main road, then the pin. A new feature belongs at the point in this order that matches what it
// should hide.
QImage MapThumbnail()
{
    QImage image(114, 106, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xee, 0xea, 0xdc));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xc8, 0xe2, 0xb4));
    painter.drawRect(QRectF(68, 8, 38, 30));
    painter.setBrush(QColor(0xaa, 0xd3, 0xf0));
    painter.drawEllipse(QRectF(4, 70, 40, 28));
    // Streets: a grid crossed by one main road.
    painter.setPen(QPen(Qt::white, 5));
    for (int x : {20, 56, 92}) {
        painter.drawLine(x, 0, x, 106);
    }
    for (int y : {22, 52, 84}) {
        painter.drawLine(0, y, 114, y);
    }
    painter.setPen(QPen(QColor(0xf6, 0xc3, 0x5b), 7));
    painter.drawLine(0, 100, 114, 6);
    // The pin on the address.
    QPainterPath pin;
    // Two curves run from the tip at (57, 60) to the top at (57, 26) and back. Their control
    // points lie 13 to either side of x = 57, so both must move together to keep the pin
    // symmetrical.
    pin.moveTo(57, 60);
    pin.cubicTo(44, 44, 44, 26, 57, 26);
    pin.cubicTo(70, 26, 70, 44, 57, 60);
    painter.setPen(QPen(kRed.darker(140), 1.5));
    painter.setBrush(kRed);
    painter.drawPath(pin);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(57, 37), 4.5, 4.5);
    return image;
}

QImage ProgramIcon()
{
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // A box of 128 makes the scale in PaintDirectory exactly 1, so its units are pixels here.
    PaintDirectory(painter, QRectF(0, 0, 128, 128));
    return image;
}

QImage ListIcon()
{
    QImage image(230, 230, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 45));
    // The shadow is the sheet's own rectangle moved by 10 both ways; it has to be painted first,
    // and resized whenever the sheet is.
    painter.drawRoundedRect(QRectF(40, 18, 166, 206), 12, 12);
    painter.setBrush(Qt::white);
    painter.setPen(QPen(kBlue, 4));
    painter.drawRoundedRect(QRectF(30, 8, 166, 206), 12, 12);
    for (int line = 0; line < 7; ++line) {
        // The rows are centred at 40, 64 and so on to 184, inside the sheet, which ends at 214. An
        // eighth would still fit at 208, but with its bullet touching the edge.
        const qreal y = 40 + line * 24;
        painter.setPen(Qt::NoPen);
        painter.setBrush(line % 2 == 0 ? kRed : kBlue);
        painter.drawEllipse(QPointF(56, y), 6, 6);
        painter.setBrush(QColor(0x9a, 0xa8, 0xbd));
        // Rows 1 and 4, counted from 0, get the shorter bar of 80; the others get 104.
        painter.drawRoundedRect(QRectF(72, y - 5, line % 3 == 1 ? 80 : 104, 10), 5, 5);
    }
    // Painted last, so that it covers the sheet's lower right corner and the ends of the rows
    // there.
    PaintDirectory(painter, QRectF(130, 130, 96, 96));
    return image;
}

} // namespace

int main(int argc, char* argv[])
{
    // Drawing text into an image needs the application object, so it comes before any painting. It
    // also takes the options that Qt knows out of argc, which is why the count is checked only
    // afterwards.
    QGuiApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    const struct {
        const char* name;
        std::function<QImage()> paint;
    } pictures[] = {{"logo.png", Logo},
                    {"coins.png", Coins},
                    {"map.png", MapThumbnail},
                    {"rubricon.png", ProgramIcon},
                    {"list.png", ListIcon}};
    for (const auto& picture : pictures) {
        const QString path = folder.filePath(QString::fromLatin1(picture.name));
        // save does not create the folder, so it must exist already. The first failure ends the
        // run with status 1, and pictures written before it stay.
        if (!picture.paint().save(path, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
