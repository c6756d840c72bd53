#pragma once

#include "engine/window_port.h"
#include "ui_UnitResults.h"

#include <QWidget>

#include <string>

// The contact card: the result of a reverse lookup, with the map link.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);

    // Texts from the engine, in Windows-1252; the five fields show them in capitals.
    void SetCardText(rubricon::CardField field, const std::string& text);
    void ShowCard();

    void lblMappaClick();
    void imgMapClick();
    void RitornaClick();

private:
    Ui::TForm2 m_ui;
    bool m_placed = false;
};
