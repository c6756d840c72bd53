#pragma once

#include "ui/message_box.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QRect>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

class QWidget;

namespace rubricon::test {

// While alive: message boxes are recorded instead of shown, addresses handed
// to the desktop are recorded instead of opened, and TEMP names a fresh folder.
class WindowTestScope : public QObject {
    Q_OBJECT

public:
    WindowTestScope();
    ~WindowTestScope() override;

    QList<ui::ShownMessage> messages;
    QList<QUrl> openedAddresses;
    QTemporaryDir temp;

    QString TempFile(const QString& name) const { return temp.filePath(name); }

public slots:
    void open(const QUrl& address);

private:
    QByteArray m_previousTemp;
};

// The child of window with that object name, failing the test when missing.
QWidget* Child(QWidget* window, const char* name);

// Where each named control placed directly in area is, by name.
QMap<QString, QRect> ControlPlaces(QWidget* area);

QByteArray ReadWholeFile(const QString& path);
void WriteWholeFile(const QString& path, const QByteArray& bytes);

} // namespace rubricon::test
