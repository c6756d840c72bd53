#pragma once

#include <QLineEdit>

namespace rubricon::ui {

// A read-only field of the contact card; unlike ordinary fields it keeps its
// text unselected when the focus arrives.
class CardTextField : public QLineEdit {
    Q_OBJECT

public:
    explicit CardTextField(QWidget* parent = nullptr);

protected:
    void focusInEvent(QFocusEvent* event) override;
};

} // namespace rubricon::ui
