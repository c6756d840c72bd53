/*
 * Redirects message boxes and opened web addresses into lists that a test can read, and offers
 * helpers for finding controls and for whole-file access. The redirection lasts as long as the
 * WindowTestScope object. The helpers end the program when something is missing, so callers need
 * no error checks.
 */
#include "window_test_support.h"

#include <QDesktopServices>
#include <QFile>
#include <QTest>
#include <QWidget>

namespace rubricon::test {

WindowTestScope::WindowTestScope()
{
    ui::MessageBox::RecordInsteadOfShowing(&messages);
    // The slot is found by its name at run time, so renaming open means changing this string too.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open");
}

WindowTestScope::~WindowTestScope()
{
    // Both registrations refer to this object and have to be undone before it is gone.
    ui::MessageBox::RecordInsteadOfShowing(nullptr);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
}

std::string WindowTestScope::TempFolder() const
{
    return QFile::encodeName(temp.path()).toStdString();
}

void WindowTestScope::open(const QUrl& address)
{
    openedAddresses.append(address);
}

QWidget* Child(QWidget* window, const char* name)
{
    auto* child = window->findChild<QWidget*>(QString::fromLatin1(name));
    if (child == nullptr) {
        qFatal("no control named %s", name);
    }
    return child;
}

QMap<QString, QRect> ControlPlaces(QWidget* area)
{
    QMap<QString, QRect> places;
    // Geometry is relative to the parent, so taking direct children alone keeps all places in
    // area's coordinates.
    for (const QWidget* control : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!control->objectName().isEmpty()) {
            places.insert(control->objectName(), control->geometry());
        }
    }
    return places;
}

QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qFatal("cannot read %s", qPrintable(path));
    }
    return file.readAll();
}

void WriteWholeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // A short write counts as a failure too.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
}

} // namespace rubricon::test
