/*
 * Shows the list that a search returned and saves it to a text file. SetListText keeps the reply's
 * bytes in m_listText and gives the list widget a decoded copy; SalvaClick writes the kept bytes
 * and never reads the widget. ShowList only brings the window up, so the text has to be set before
 * it.
 */
#include "ui/UnitResults2.h"

#include "ui/appearance.h"
#include "ui/handler_guard.h"
#include "ui/message_box.h"
#include "ui/pictures.h"
#include "ui/result_file.h"
#include "ui/save_dialog.h"
#include "ui/window_keys.h"
#include "ui/window_placement.h"
#include "ui/windows1252.h"
#include "ui_UnitResults2.h"

#include <QDir>
#include <QFileInfo>

using namespace rubricon::ui;

TForm3::TForm3(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_ui(std::make_unique<Ui::TForm3>())
{
    m_ui->setupUi(this);
    setWindowIcon(PictureIcon(QStringLiteral(":/artwork/list.png")));
    // Only the main window keeps the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    SetColour(this, QPalette::Window, Colour(SystemColour::ButtonFace));
    SetColour(m_ui->Lista, QPalette::Text, Colour(SystemColour::ActiveCaption));
    UsePixelHeights(this);
    FitTexts(this);

    connect(m_ui->Salva, &QPushButton::clicked, this, &TForm3::SalvaClick);
    connect(m_ui->Ritorna, &QPushButton::clicked, this, &TForm3::RitornaClick);

    // Enter presses the focused button; in the list it does nothing.
    auto* keys = new WindowKeys(this, nullptr, nullptr);
    keys->Watch(m_ui->Salva);
    keys->Watch(m_ui->Ritorna);
    m_ui->Ritorna->setFocus();
    FormCreate();
}

// Here, where the generated form class is complete.
TForm3::~TForm3() = default;

void TForm3::FormCreate()
{
    // With the bar always there, the width left for the lines does not change with the length of
    // the list.
    RunHandler(this, [this] { m_ui->Lista->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn); });
}

void TForm3::SetListText(const std::string& text)
{
    // The widget cannot give these bytes back: the text is decoded for it, and it turns each \r\n
    // into its own line break.
    m_listText = text;
    m_ui->Lista->setPlainText(FromWindows1252(text));
}

void TForm3::ShowList()
{
    ShowInFront(this, m_placed);
}

void TForm3::SalvaClick()
{
    RunHandler(this, [this] {
        // No value means that no file was chosen; the name remembered from the last time then
        // stays.
        const auto chosen = SaveDialog::Ask(this, QDir::currentPath(), m_lastFileName);
        if (!chosen) {
            return;
        }
        // The name that will be written, so the question below is about the right file.
        const QString path = WithTextExtension(*chosen);
        // Remembered before the question, so after a No the next dialog is still given this name.
        m_lastFileName = path;
        if (QFileInfo::exists(path) &&
            !MessageBox::AskYesNo(this, QStringLiteral("Il file \u00AB%1\u00BB esiste gi\u00E0. Sostituirlo?")
                                            .arg(QFileInfo(path).fileName()))) {
            return;
        }
        SaveResultFile(path, m_listText);
    });
}

void TForm3::RitornaClick()
{
    RunHandler(this, [this] { hide(); });
}

#include "moc_UnitResults2.cpp"
