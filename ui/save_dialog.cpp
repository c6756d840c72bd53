/*
 * Runs a modal save dialog and returns the chosen path, or nothing. An answer set beforehand
 * replaces the dialog for one call; file-level variables carry it, and record the latest folder
 * and name either way.
 */
#include "ui/save_dialog.h"

#include "ui/front_window.h"

#include <QFileDialog>

namespace rubricon::ui {

namespace {

// Separate from g_answer, because an empty g_answer is itself an answer: Cancel.
bool g_answerSet = false;
std::optional<QString> g_answer;
QString g_askedFolder;
QString g_askedName;

} // namespace

std::optional<QString> SaveDialog::Ask(QWidget* parent, const QString& folder, const QString& name)
{
    g_askedFolder = folder;
    g_askedName = name;
    if (g_answerSet) {
        // Used up here, so the following call shows the dialog again.
        g_answerSet = false;
        return g_answer;
    }

    QFileDialog dialog(FrontWindow(parent));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("Text file (*.txt)"));
    // Replacing an existing file asks nothing.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setDirectory(folder);
    if (!name.isEmpty()) {
        dialog.selectFile(name);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog.selectedFiles().constFirst();
}

void SaveDialog::SetNextAnswer(std::optional<QString> answer)
{
    g_answerSet = true;
    g_answer = std::move(answer);
}

QString SaveDialog::LastAskedFolder()
{
    return g_askedFolder;
}

QString SaveDialog::LastAskedName()
{
    return g_askedName;
}

} // namespace rubricon::ui
