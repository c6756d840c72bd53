#include "directory/store/pg_copy_rows.h"

namespace rubricon::directory {

std::string ByteaHex(std::string_view value)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex = "\\x";
    hex.reserve(2 + 2 * value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

void PgCopyRows::Separate()
{
    if (m_rowStarted) {
        m_rows += '\t';
    }
    m_rowStarted = true;
}

PgCopyRows& PgCopyRows::Text(std::string_view value)
{
    Separate();
    // Only these bytes mean something to COPY's text format; the rest of UTF-8 passes as it is.
    for (const char c : value) {
        switch (c) {
        case '\\': m_rows += "\\\\"; break;
        case '\t': m_rows += "\\t"; break;
        case '\n': m_rows += "\\n"; break;
        case '\r': m_rows += "\\r"; break;
        default: m_rows += c;
        }
    }
    return *this;
}

PgCopyRows& PgCopyRows::Integer(std::int64_t value)
{
    Separate();
    m_rows += std::to_string(value);
    return *this;
}

PgCopyRows& PgCopyRows::Boolean(bool value)
{
    Separate();
    m_rows += value ? 't' : 'f';
    return *this;
}

PgCopyRows& PgCopyRows::Bytes(std::string_view value)
{
    Separate();
    // COPY's text format doubles the hex form's backslash.
    m_rows += '\\';
    m_rows += ByteaHex(value);
    return *this;
}

void PgCopyRows::EndRow()
{
    m_rows += '\n';
    m_rowStarted = false;
}

} // namespace rubricon::directory
