#include "ui/result_file.h"

#include "engine/text/errors.h"
#include "ui/windows1252.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

namespace rubricon::ui {

namespace {

// The system's reason as the message shows it: no trailing blanks, control characters or periods.
QString ReasonText(QString reason)
{
    while (!reason.isEmpty() && (reason.back().unicode() <= 32 || reason.back() == u'.')) {
        reason.chop(1);
    }
    return reason;
}

// The system's own English description of errnoValue, whatever the user's
// language: platform texts in messages stay English, as the read errors are.
QString EnglishSystemText(int errnoValue)
{
    const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t {});
    const QString text =
        QString::fromLocal8Bit(plain != locale_t {} ? ::strerror_l(errnoValue, plain) : std::strerror(errnoValue));
    if (plain != locale_t {}) {
        ::freelocale(plain);
    }
    return text;
}

// Why the system refuses to let path be written, found by trying as Qt did:
// Qt's own reason is worded by its loaded translation, not by the system.
// failedErrno is what Qt's attempt left, for when the second try succeeds.
QString SystemReason(const QString& path, int failedErrno)
{
    const QByteArray name = QFile::encodeName(path);
    const bool existed = QFileInfo::exists(path);
    // An existing file is opened without truncating; a new one is made and removed again.
    const int flags =
        existed ? O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC : O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC;
    const int fd = ::open(name.constData(), flags, 0666);
    if (fd < 0) {
        return EnglishSystemText(errno);
    }
    ::close(fd);
    if (!existed) {
        ::unlink(name.constData());
    }
    return EnglishSystemText(failedErrno != 0 ? failedErrno : EIO);
}

} // namespace

QString WithTextExtension(const QString& fileName)
{
    if (QFileInfo(fileName).fileName().contains(u'.')) {
        return fileName;
    }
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
        const int failedErrno = errno;
        const QString fullPath = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        throw Error("Cannot create file \"" + ToWindows1252(fullPath) + "\". " +
                    ToWindows1252(ReasonText(SystemReason(path, failedErrno))));
    }
    const auto size = static_cast<qint64>(bytes.size());
    if (file.write(bytes.data(), size) != size || !file.commit()) {
        file.cancelWriting();
        throw Error("Stream write error");
    }
}

} // namespace rubricon::ui
