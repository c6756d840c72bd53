#pragma once

#include <QString>
#include <QWidget>

#include <memory>
#include <string>

namespace Ui {
class TForm3;
}

// The result list: the directory service's reply, which can be saved.
class TForm3 : public QWidget {
    Q_OBJECT

public:
    explicit TForm3(QWidget* parent = nullptr);
    ~TForm3() override;

    // The whole list at once, in Windows-1252; saving writes exactly these bytes.
    void SetListText(const std::string& text);
    void ShowList();

    void SalvaClick();
    void RitornaClick();

private:
    void FormCreate();

    std::unique_ptr<Ui::TForm3> m_ui;
    std::string m_listText;
    QString m_lastFileName;
    bool m_placed = false;
};
