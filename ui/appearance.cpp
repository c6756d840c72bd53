/*
 * Gives the windows their colours and makes their texts fit. Colour derives each named system
 * colour from the application's palette, and SetColour puts one on a single role of a widget. For
 * texts, UsePixelHeights first turns point sizes into pixels, and FitTexts then shrinks the labels
 * and buttons that are still too large for their place. Calling them the other way round would
 * measure sizes that change afterwards.
 */
#include "ui/appearance.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <cmath>

namespace rubricon::ui {

namespace {

// share is the weight of a, from 0 to 1. With 0.35, a red of 0.2 in a and 1.0 in b gives 0.07 +
// 0.65 = 0.72. The result is opaque.
QColor Mix(const QColor& a, const QColor& b, double share)
{
    return QColor::fromRgbF(static_cast<float>(a.redF() * share + b.redF() * (1 - share)),
                            static_cast<float>(a.greenF() * share + b.greenF() * (1 - share)),
                            static_cast<float>(a.blueF() * share + b.blueF() * (1 - share)));
}

// Shrinking stops here even if the text is still too large.
constexpr int kSmallestPixels = 7;
// Room a push button's frame and padding take from its width.
constexpr int kButtonPadding = 12;

bool TextFits(const QLabel* label)
{
    const QFontMetrics metrics(label->font());
    const QRect room = label->contentsRect();
    if (label->wordWrap()) {
        // Wraps the text to the label's width; a single word wider than that still makes needed
        // too wide.
        const QRect needed = metrics.boundingRect(room, Qt::TextWordWrap | label->alignment(), label->text());
        return needed.width() <= room.width() && needed.height() <= room.height();
    }
    return metrics.horizontalAdvance(label->text()) <= room.width() && metrics.height() <= room.height();
}

// Checks the width only: a button 80 pixels wide has room for 68 pixels of text.
bool TextFits(const QPushButton* button)
{
    return QFontMetrics(button->font()).horizontalAdvance(button->text()) + kButtonPadding <= button->width();
}

template <typename Control>
void ShrinkUntilFits(Control* control)
{
    if (control->text().isEmpty()) {
        return;
    }
    QFont font = control->font();
    // Asks QFontInfo because a font set in points reports -1 as its own pixel size.
    int pixels = QFontInfo(font).pixelSize();
    while (!TextFits(control) && pixels > kSmallestPixels) {
        font.setPixelSize(--pixels);
        control->setFont(font);
    }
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
    case SystemColour::GradientActiveCaption:
        return Mix(palette.color(QPalette::Highlight), palette.color(QPalette::Base), 0.35);
    case SystemColour::Window: return palette.color(QPalette::Base);
    case SystemColour::ButtonHighlight: return palette.color(QPalette::Light);
    case SystemColour::ButtonFace: return palette.color(QPalette::Button);
    }
    // Reached only by a value outside the enumeration; the colour returned is invalid.
    return {};
}

void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour)
{
    // Starts from the widget's own palette, so colours set earlier for other roles are kept.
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
        // A font already set in pixels has a point size of -1 and needs no change.
        if (font.pointSizeF() <= 0) {
            continue;
        }
        // At 96 pixels and 72 points to the inch, 9 points give 12 pixels and 8 points give 10.67,
        // rounded to 11.
        font.setPixelSize(static_cast<int>(std::lround(font.pointSizeF() * 96.0 / 72.0)));
        widget->setFont(font);
    }
}

// Measures against the sizes the widgets have now, so it belongs after the layout is settled. area
// itself is not fitted, only what lies in it at whatever depth.
void FitTexts(QWidget* area)
{
    for (QLabel* label : area->findChildren<QLabel*>()) {
        ShrinkUntilFits(label);
    }
    for (QPushButton* button : area->findChildren<QPushButton*>()) {
        ShrinkUntilFits(button);
    }
}

} // namespace rubricon::ui
