/*
 * Shows one contact on a card that stays on top of other windows, and can open its map or save it.
 * The texts arrive as Windows-1252 bytes through SetCardText, directly or from SetContact, and are
 * kept twice: unchanged in m_contact, which SaveContact writes, and in capitals in the widgets.
 * The map address is held in the link widget, from which lblMappaClick opens it. A caller sets the
 * texts first and then calls ShowCard. The handlers do their work inside RunHandler.
 */
#include "ui/UnitResults.h"

#include "engine/pages/contact.h"
#include "ui/appearance.h"
#include "ui/contact_file.h"
#include "ui/field_text.h"
#include "ui/handler_guard.h"
#include "ui/pictures.h"
#include "ui/upper_case_1252.h"
#include "ui/web_address.h"
#include "ui/window_keys.h"
#include "ui/window_placement.h"
#include "ui/windows1252.h"
#include "ui_UnitResults.h"

#include <QAction>

using rubricon::ui::CardField;
using namespace rubricon::ui;

TForm2::TForm2(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), m_ui(std::make_unique<Ui::TForm2>())
{
    // Creates the widgets that m_ui points to, so it has to come before everything that uses them.
    m_ui->setupUi(this);
    setWindowIcon(PictureIcon(QStringLiteral(":/artwork/rubricon.png")));
    m_ui->imgMap->setPixmap(Picture(QStringLiteral(":/artwork/map.png")));
    // Only the main window keeps the program running.
    setAttribute(Qt::WA_QuitOnClose, false);
    SetColour(m_ui->nominativo, QPalette::Base, Colour(SystemColour::GradientActiveCaption));
    SetColour(m_ui->CAP, QPalette::Text, Colour(SystemColour::GradientActiveCaption));
    // Point sizes become pixels first, because FitTexts shrinks each text from the size it finds.
    UsePixelHeights(this);
    FitTexts(this);
    ShowFieldBeginnings(this);

    connect(m_ui->lblMappa, &ClickableLabel::clicked, this, &TForm2::lblMappaClick);
    connect(m_ui->imgMap, &ClickableLabel::clicked, this, &TForm2::imgMapClick);
    connect(m_ui->Ritorna, &QPushButton::clicked, this, &TForm2::RitornaClick);

    auto* keys = new WindowKeys(
        this, [this] { return m_ui->Ritorna; }, nullptr);
    for (QWidget* widget : std::initializer_list<QWidget*> {m_ui->nominativo, m_ui->numtel, m_ui->comune, m_ui->CAP,
                                                            m_ui->Indirizzo, m_ui->Ritorna}) {
        keys->Watch(widget);
    }
    m_ui->nominativo->setFocus();

    // Reached from the keyboard and the context menu, so that no control of the card moves.
    auto* saveContact = new QAction(QStringLiteral("Salva &contatto..."), this);
    saveContact->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    connect(saveContact, &QAction::triggered, this, &TForm2::SaveContact);
    // The shortcut works only once the action belongs to a widget, and ActionsContextMenu builds
    // its menu from the window's own actions.
    addAction(saveContact);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Here, where the generated form class is complete.
TForm2::~TForm2() = default;

// Works in two steps: the first switch stores the bytes, the second shows them. A town that comes
// as "Milano" stays so in m_contact, while the field shows "MILANO".
void TForm2::SetCardText(CardField field, const std::string& text)
{
    // The contact saved keeps the texts as they came, not as shown.
    switch (field) {
    case CardField::link: m_contact.mapLink = text; break;
    case CardField::nominativo: m_contact.name = text; break;
    case CardField::numtel: m_contact.phone = text; break;
    case CardField::comune: m_contact.town = text; break;
    case CardField::CAP: m_contact.cap = text; break;
    case CardField::Indirizzo: m_contact.address = text; break;
    }
    // The map address is kept as it came; the shown fields are upper case.
    if (field == CardField::link) {
        m_ui->link->setText(FromWindows1252(text));
        return;
    }
    // Capitals are made on the Windows-1252 bytes, before they are decoded for Qt.
    const QString upper = FromWindows1252(UpperCase1252(text));
    switch (field) {
    case CardField::nominativo: SetFieldText(m_ui->nominativo, upper); break;
    case CardField::numtel: SetFieldText(m_ui->numtel, upper); break;
    case CardField::comune: SetFieldText(m_ui->comune, upper); break;
    case CardField::CAP: SetFieldText(m_ui->CAP, upper); break;
    case CardField::Indirizzo: SetFieldText(m_ui->Indirizzo, upper); break;
    // Not reached, since link has returned above; it keeps the switch complete for the
    // enumeration.
    case CardField::link: break;
    }
}

// Sets all six texts, so none of the previous contact's is left on the card, even where the new
// one is empty.
void TForm2::SetContact(const rubricon::Contact& contact)
{
    SetCardText(CardField::link, contact.mapLink);
    SetCardText(CardField::nominativo, contact.name);
    SetCardText(CardField::numtel, contact.phone);
    SetCardText(CardField::comune, contact.town);
    SetCardText(CardField::CAP, contact.cap);
    SetCardText(CardField::Indirizzo, contact.address);
}

void TForm2::ShowCard()
{
    ShowInFront(this, m_placed);
}

void TForm2::lblMappaClick()
{
    // The check comes first: if it throws, the browser is not opened. It gets the address as
    // shown, in capitals, turned back into Windows-1252.
    RunHandler(this, [this] {
        rubricon::CheckAddressForMap(ToWindows1252(m_ui->Indirizzo->text()));
        OpenWebAddress(m_ui->link->text());
    });
}

void TForm2::imgMapClick()
{
    lblMappaClick();
}

void TForm2::SaveContact()
{
    // Takes m_contact rather than the fields, whose texts have lost their original case.
    RunHandler(this, [this] { SaveContactFile(this, m_contact); });
}

void TForm2::RitornaClick()
{
    // Hiding keeps the window and its texts, so ShowCard can bring it up again.
    RunHandler(this, [this] { hide(); });
}

#include "moc_UnitResults.cpp"
