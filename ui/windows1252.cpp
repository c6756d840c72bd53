#include "ui/windows1252.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace rubricon::ui {

namespace {

constexpr const char* kCodePage = "windows-1252";

QByteArray EncodeOrEmpty(QStringView text, bool& failed)
{
    QStringEncoder encoder(kCodePage);
    QByteArray bytes = encoder(text);
    failed = encoder.hasError();
    return bytes;
}

} // namespace

QString FromWindows1252(std::string_view bytes)
{
    QStringDecoder decoder(kCodePage);
    return decoder(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToWindows1252(const QString& text)
{
    bool failed = false;
    const QByteArray whole = EncodeOrEmpty(text, failed);
    if (!failed)
        return whole.toStdString();

    // Slow path only for text that holds a character the code page lacks.
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QByteArray one = EncodeOrEmpty(QStringView(text).mid(i, length), failed);
        if (failed || one.size() != 1)
            bytes += '?';
        else
            bytes += one.at(0);
        i += length;
    }
    return bytes;
}

} // namespace rubricon::ui
