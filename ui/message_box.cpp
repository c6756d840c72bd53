#include "ui/message_box.h"

#include "engine/build_config.h"

namespace rubricon::ui {

namespace {

QList<ShownMessage>* g_record = nullptr;

} // namespace

void MessageBox::ShowError(const QString& text)
{
    Show(QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), text);
}

void MessageBox::ShowInformation(const QString& text)
{
    Show(QMessageBox::Information, QStringLiteral("Information"), text);
}

void MessageBox::RecordInsteadOfShowing(QList<ShownMessage>* record)
{
    g_record = record;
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
