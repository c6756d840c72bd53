#pragma once

#include <QString>

#include <string>

namespace rubricon::ui {

// The name with ".txt" added when its last part has no extension.
QString WithTextExtension(const QString& fileName);

// Writes bytes, exactly as they are, to the file at path, replacing it whole
// or not at all. Throws Error "Cannot create file "%s". %s" when the file
// cannot be created and "Stream write error" when writing fails.
void SaveResultFile(const QString& path, const std::string& bytes);

} // namespace rubricon::ui
