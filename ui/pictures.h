#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The program's own pictures, PNG files under :/artwork, read as such: left
// to guess a format, Qt first loads every image plug-in installed to ask it.
namespace rubricon::ui {

// The picture at path, such as ":/artwork/logo.png".
QPixmap Picture(const QString& path);

// The same picture as a window icon.
QIcon PictureIcon(const QString& path);

} // namespace rubricon::ui
