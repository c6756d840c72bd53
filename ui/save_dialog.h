#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace rubricon::ui {

// The platform's save dialog for the result list. Tests answer it in
// advance instead of showing it.
class SaveDialog {
public:
    // The full name the user confirmed, exactly as chosen, or nothing when
    // the dialog was cancelled. It starts in folder with name in its box.
    static std::optional<QString> Ask(QWidget* parent, const QString& folder, const QString& name);

    // The next Ask returns answer without showing anything and remembers
    // what it was asked; nothing as answer means Cancel.
    static void SetNextAnswer(std::optional<QString> answer);
    static QString LastAskedFolder();
    static QString LastAskedName();
};

} // namespace rubricon::ui
