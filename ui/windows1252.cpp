#include "ui/windows1252.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace rubricon::ui {

namespace {

// Bytes 0x80 to 0x9F; the rest of the code page is Latin-1. The five bytes
// the code page leaves free stand for the control characters of their code.
constexpr std::array<char16_t, 32> kHighControls = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                                    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The byte for one UTF-16 unit, or '?' when the code page lacks it.
char Encode(char16_t unit)
{
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
        return static_cast<char>(unit);
    }
    const auto found = std::ranges::find(kHighControls, unit);
    return found == kHighControls.end() ? '?' : static_cast<char>(0x80 + (found - kHighControls.begin()));
}

} // namespace

// A table rather than Qt's codec: the codec's first use loads ICU's converter data, a cost at start-up.
QString FromWindows1252(std::string_view bytes)
{
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    std::ranges::transform(bytes, text.begin(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return QChar(byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char16_t {byte});
    });
    return text;
}

std::string ToWindows1252(const QString& text)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A high surrogate takes the next unit with it, whatever that is: one
        // character, one '?'. At the very end it is half a character, and dropped.
        if (text.at(i).isHighSurrogate()) {
            if (i + 1 < text.size()) {
                bytes += '?';
            }
            ++i;
            continue;
        }
        bytes += Encode(text.at(i).unicode());
    }
    return bytes;
}

} // namespace rubricon::ui
