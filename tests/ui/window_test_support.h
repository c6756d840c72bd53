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

#include <string>

class QWidget;

namespace rubricon::test {

// While alive: message boxes are recorded instead of shown, addresses handed
// to the desktop are recorded instead of opened, and a fresh folder holds the engine's files.
class WindowTestScope : public QObject {
    Q_OBJECT

public:
    WindowTestScope();
    ~WindowTestScope() override;

    QList<ui::ShownMessage> messages;
    QList<QUrl> openedAddresses;
    QTemporaryDir temp;

    QString TempFile(const QString& name) const { return temp.filePath(name); }
    // The folder for the engine, as its file names take it.
    std::string TempFolder() const;

public slots:
    void open(const QUrl& address);
};

// The child of window with that object name, failing the test when missing.
QWidget* Child(QWidget* window, const char* name);

// Where each named control placed directly in area is, by name.
QMap<QString, QRect> ControlPlaces(QWidget* area);

QByteArray ReadWholeFile(const QString& path);
void WriteWholeFile(const QString& path, const QByteArray& bytes);

} // namespace rubricon::test
