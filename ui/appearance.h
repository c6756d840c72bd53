#pragma once

#include <QColor>
#include <QPalette>

class QWidget;

namespace rubricon::ui {

// The Windows system colours that the windows' looks name, each taken from
// the user's current palette.
enum class SystemColour {
    MenuHighlight,
    HotLight,
    GradientActiveCaption,
    Window,
    ButtonHighlight,
    ButtonFace,
    ActiveCaption
};

QColor Colour(SystemColour colour);

// Sets one colour role of the widget's palette in every colour group.
void SetColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour);

// Turns every font size given in points into the pixel height the layouts
// were drawn with (8 pt is 11 px, as at 96 dpi); Qt's own scaling then
// follows the screen's resolution as it does for positions.
void UsePixelHeights(QWidget* window);

// The system's sans face is wider than the face the layouts were drawn
// with: a label or button of area whose text would be cut off gets a
// smaller font, pixel by pixel, so that every control keeps its place and size.
void FitTexts(QWidget* area);

} // namespace rubricon::ui
