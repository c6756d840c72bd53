#include "ui/result_file.h"

#include "engine/errors.h"
#include "ui/windows1252.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace rubricon::ui {

namespace {

// The system's reason as the message shows it: no trailing blanks, control characters or periods.
QString ReasonText(QString reason)
{
    while (!reason.isEmpty() && (reason.back().unicode() <= 32 || reason.back() == u'.'))
        reason.chop(1);
    return reason;
}

// Qt refuses an existing file it cannot write with words of its own; the
// system's reason is what the message gives.
QString SystemReason(const QString& path, const QString& qtReason)
{
    if (!QFileInfo::exists(path))
        return qtReason;
    // Opened without truncating, only to learn why writing is refused.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return qtReason;
    }
    return QString::fromLocal8Bit(std::strerror(errno));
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
    // In a folder the user may not write to, a file the user may write to is
    // written in place, as an editor would.
    file.setDirectWriteFallback(true);
    // Unbuffered: a buffered flush that fails part-way is not seen by
    // commit(), which would then put a truncated file in place.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        throw Error("Cannot create file \"" + ToWindows1252(fullPath) + "\". " +
                    ToWindows1252(ReasonText(SystemReason(path, file.errorString()))));
    }
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size || !file.commit()) {
        file.cancelWriting();
        throw Error("Stream write error");
    }
}

} // namespace rubricon::ui
