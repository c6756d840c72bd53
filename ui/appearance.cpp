#include "ui/appearance.h"

#include <QApplication>
#include <QWidget>

#include <cmath>

namespace rubricon::ui {

namespace {

QColor Mix(const QColor& a, const QColor& b, double share)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() * share + b.redF() * (1 - share)),
                            static_cast<float>(a.greenF() * share + b.greenF() * (1 - share)),
                            static_cast<float>(a.blueF() * share + b.blueF() * (1 - share)));
}

} // namespace

QColor Colour(SystemColour colour)
{
    const QPalette palette = QApplication::palette();
    switch (colour) {
    case SystemColour::MenuHighlight:
    case SystemColour::ActiveCaption: return palette.color(QPalette::Highlight);
    case SystemColour::HotLight: return palette.color(QPalette::Link);
    // The light end of the active title bar's gradient: the highlight faded towards the field colour.
    case SystemColour::GradientActiveCaption: return Mix(palette.color(QPalette::Highlight), palette.color(QPalette::Base), 0.35);
    case SystemColour::Window: return palette.color(QPalette::Base);
    case SystemColour::ButtonHighlight: return palette.color(QPalette::Light);
    case SystemColour::ButtonFace: return palette.color(QPalette::Button);
    }
    return {};
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(role, colour);
    widget->setPalette(palette);
}

void UsePixelHeights(QWidget* window)
{
    QList<QWidget*> widgets {window};
    // Parents come before their children, so a child that only inherits a
    // size already sees pixels and is left alone.
    widgets += window->findChildren<QWidget*>();
    for (QWidget* widget : widgets) {
        QFont font = widget->font();
        if (font.pointSizeF() <= 0)
            continue;
        font.setPixelSize(static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0)));
        widget->setFont(font);
    }
}

} // namespace rubricon::ui
