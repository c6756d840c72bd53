#include "ui/message_box.h"

#include "engine/build_config.h"
#include "ui/front_window.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

namespace rubricon::ui {

namespace {

QList<ShownMessage>* g_record = nullptr;
QList<bool> g_answers;

// A box sized for a short text alone is narrower than its title bar needs:
// the window manager then cuts the caption. The title bar holds the caption
// in a bold font between the window's icon and its buttons.
void LeaveRoomForCaption(QMessageBox& box)
{
    QFont titleFont = box.font();
    titleFont.setBold(true);
    const QFontMetrics metrics(titleFont);
    // The icon and up to four buttons, each about twice as wide as a line of the title is high.
    const int width = metrics.horizontalAdvance(box.windowTitle()) + 5 * 2 * metrics.height();
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (grid != nullptr) {
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
}

} // namespace

void MessageBox::ShowError(QWidget* owner, const QString& text)
{
    Show(owner, QMessageBox::Critical, QString::fromLatin1(kApplicationTitle), text);
}

void MessageBox::ShowInformation(QWidget* owner, const QString& text)
{
    Show(owner, QMessageBox::Information, QStringLiteral("Information"), text);
}

bool MessageBox::AskYesNo(QWidget* owner, const QString& text)
{
    const QString caption = QString::fromLatin1(kApplicationTitle);
    if (g_record != nullptr) {
        g_record->append({QMessageBox::Question, caption, text, FrontWindow(owner)});
        return !g_answers.isEmpty() && g_answers.takeFirst();
    }
    QMessageBox box(QMessageBox::Question, caption, text, QMessageBox::NoButton, FrontWindow(owner));
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    // The texts are the program's own, whatever translation Qt has loaded.
    QPushButton* yes = box.addButton(QStringLiteral("S\u00EC"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("No"), QMessageBox::NoRole);
    box.setDefaultButton(no);
    box.setEscapeButton(no);
    LeaveRoomForCaption(box);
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

void MessageBox::Show(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text)
{
    if (g_record != nullptr) {
        g_record->append({icon, caption, text, FrontWindow(owner)});
        return;
    }
    QMessageBox box(icon, caption, text, QMessageBox::Ok, FrontWindow(owner));
    // Messages quote replies from the network: never read them as markup.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    LeaveRoomForCaption(box);
    box.exec();
}

} // namespace rubricon::ui
