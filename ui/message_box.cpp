#include "ui/message_box.h"

#include "engine/build_config.h"

#include <QPushButton>

namespace rubricon::ui {

namespace {

QList<ShownMessage>* g_record = nullptr;
QList<bool> g_answers;

} // namespace

void MessageBox::ShowError(const QString& text)
{
    Show(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), text);
}

void MessageBox::ShowInformation(const QString& text)
{
    Show(QMessageBox::Information, QStringLiteral("Information"), text);
}

bool MessageBox::AskYesNo(const QString& text)
{
    const QString caption = QString::fromLatin1(kApplicationTitle);
    if (g_record != nullptr) {
        g_record->append({QMessageBox::Question, caption, text});
        return !g_answers.isEmpty() && g_answers.takeFirst();
    }
    QMessageBox box(QMessageBox::Question, caption, text);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // The texts are the program's own, whatever translation Qt has loaded.
    QPushButton* yes = box.addButton(QStringLiteral("S\u00EC"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void MessageBox::RecordInsteadOfShowing(QList<ShownMessage>* record)
{
    g_record = record;
    g_answers.clear();
}

void MessageBox::AnswerNextQuestion(bool yes)
{
    g_answers.append(yes);
}

void MessageBox::Show(QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    if (g_record != nullptr) {
        g_record->append({icon, caption, text});
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    // Messages quote replies from the network: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace rubricon::ui
