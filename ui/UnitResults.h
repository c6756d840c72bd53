#pragma once

#include "engine/window_port.h"

#include <QWidget>

#include <memory>
#include <string>

namespace Ui {
class TForm2;
}

// The contact card: the result of a reverse lookup, with the map link.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Texts from the engine, in Windows-1252; the five fields show them in capitals.
    void SetCardText(rubricon::CardField field, const std::string& text);
    void ShowCard();

    void lblMappaClick();
    void imgMapClick();
    void RitornaClick();

private:
    std::unique_ptr<Ui::TForm2> m_ui;
    bool m_placed = false;
};
