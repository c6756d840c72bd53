#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>

class QWidget;

namespace rubricon::ui {

// A message box as the user would have seen it.
struct ShownMessage {
    QMessageBox::Icon icon;
    QString caption;
    QString text;
    const QWidget* owner; // the window it stands over
};

// The program's modal message boxes. Each stands over its owner, the window
// whose action opened it, or over the stay-on-top window in front of it.
// Tests record them instead of showing them, so no modal loop waits for an answer.
class MessageBox {
public:
    // The error box: the application's title, the error icon, one "OK".
    static void ShowError(QWidget* owner, const QString& text);
    // The information message: "Information", the information icon, one "OK".
    static void ShowInformation(QWidget* owner, const QString& text);

    // A question with the buttons "Sì" and "No", "No" the default and the
    // answer to Escape; true when the user chose "Sì".
    static bool AskYesNo(QWidget* owner, const QString& text);

    // With a list, later boxes are appended to it and not shown; nullptr shows them again.
    static void RecordInsteadOfShowing(QList<ShownMessage>* record);
    // While recording, the next question is answered so; unanswered, it gets "No".
    static void AnswerNextQuestion(bool yes);

private:
    static void Show(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text);
};

} // namespace rubricon::ui
