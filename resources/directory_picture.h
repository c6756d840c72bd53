#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace rubricon::artwork {

inline const QColor kBlue(0x1f, 0x4e, 0x9a);
inline const QColor kCream(0xff, 0xfb, 0xf0);
inline const QColor kRed(0xc8, 0x1e, 0x1e);

// An open directory with a handset on its cover, fitted into the square at the box's origin:
// the program's icon, and part of the logo and of the result list's picture.
void PaintDirectory(QPainter& painter, const QRectF& box);

} // namespace rubricon::artwork
