#pragma once

#include <QString>

#include <string>
#include <string_view>

// The one crossing between the engine's Windows-1252 bytes and Qt's text.
namespace rubricon::ui {

QString FromWindows1252(std::string_view bytes);

// A character that Windows-1252 lacks becomes "?", as the platform's own
// conversion to the ANSI code page does.
std::string ToWindows1252(const QString& text);

} // namespace rubricon::ui
