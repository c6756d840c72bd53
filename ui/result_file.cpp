#include "ui/result_file.h"

#include "engine/errors.h"
#include "ui/windows1252.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace rubricon::ui {

namespace {

// The system's reason as the message shows it: no trailing blanks, control characters or periods.
QString ReasonText(QString reason)
{
    while (!reason.isEmpty() && (reason.back().unicode() <= 32 || reason.back() == u'.'))
        reason.chop(1);
    return reason;
}

} // namespace

QString WithTextExtension(const QString& fileName)
{
    if (QFileInfo(fileName).fileName().contains(u'.'))
        return fileName;
    return fileName + QStringLiteral(".txt");
}

void SaveResultFile(const QString& path, const std::string& bytes)
{
    // Written beside the target and moved over it on commit, so a failure
    // never leaves the user's earlier file truncated or half-written.
    QSaveFile file(path);
    // Unbuffered: a buffered flush that fails part-way is not seen by
    // commit(), which would then put a truncated file in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        throw Error("Cannot create file \"" + ToWindows1252(fullPath) + "\". " + ToWindows1252(ReasonText(file.errorString())));
    }
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size || !file.commit()) {
        file.cancelWriting();
        throw Error("Stream write error");
    }
}

} // namespace rubricon::ui
