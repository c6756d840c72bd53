/*
 * Draws the directory picture in a square of 128 units, scaled to the box's width, so that one set
 * of coordinates serves every size. Later shapes cover earlier ones: shadow, cover, page edge and
 * spine, then the handset and its keys. Saving and restoring the painter gives callers their own
 * pen, brush and transform back.
 */
#include "resources/directory_picture.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace rubricon::artwork {

void PaintDirectory(QPainter& painter, const QRectF& box)
{
    // A box 80 wide gives 0.625. The height is not read, so the picture keeps its proportions in a
    // box that is not square.
    const qreal s = box.width() / 128.0;
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(s, s);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 50));
    painter.drawRoundedRect(QRectF(22, 14, 92, 108), 10, 10);
    QLinearGradient cover(0, 8, 0, 116);
    cover.setColorAt(0, kBlue.lighter(130));
    cover.setColorAt(1, kBlue);
    painter.setBrush(cover);
    painter.drawRoundedRect(QRectF(16, 8, 92, 108), 10, 10);
    painter.setBrush(QColor(0xf4, 0xe9, 0xc8));
    painter.drawRect(QRectF(100, 16, 10, 92));
    painter.setBrush(kRed);
    painter.drawRect(QRectF(16, 8, 14, 108));
    // The handset: two ear pieces joined by a curved grip.
    QPainterPath handset;
    handset.moveTo(42, 50);
    handset.cubicTo(52, 34, 84, 34, 94, 50);
    handset.lineTo(86, 58);
    handset.cubicTo(78, 50, 58, 50, 50, 58);
    handset.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(handset);
    painter.drawRoundedRect(QRectF(38, 50, 16, 12), 4, 4);
    painter.drawRoundedRect(QRectF(82, 50, 16, 12), 4, 4);
    painter.drawRoundedRect(QRectF(46, 66, 44, 30), 6, 6);
    painter.setBrush(kBlue);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            // The last key is centred at (82.5, 89); with its radius of 2.6 it stays inside the
            // panel, which ends at 90 and 96.
            painter.drawEllipse(QPointF(54 + column * 9.5, 72 + row * 8.5), 2.6, 2.6);
        }
    }
    painter.restore();
}

} // namespace rubricon::artwork
