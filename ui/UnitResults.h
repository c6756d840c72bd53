#pragma once

#include "engine/pages/contact.h"

#include <QWidget>

#include <memory>
#include <string>

namespace Ui {
class TForm2;
}

namespace rubricon::ui {

// The card's texts; link is the hidden map address.
enum class CardField { link, nominativo, numtel, comune, CAP, Indirizzo };

} // namespace rubricon::ui

// The contact card: the result of a reverse lookup, with the map link.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Texts in Windows-1252; the five fields show them in capitals.
    void SetCardText(rubricon::ui::CardField field, const std::string& text);
    // Every text of the card from contact, the map address first.
    void SetContact(const rubricon::Contact& contact);
    void ShowCard();

    void lblMappaClick();
    void imgMapClick();
    void RitornaClick();
    // The contact shown, through the save dialog, as a vCard.
    void SaveContact();

private:
    std::unique_ptr<Ui::TForm2> m_ui;
    rubricon::Contact m_contact;
    bool m_placed = false;
};
