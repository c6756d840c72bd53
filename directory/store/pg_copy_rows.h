#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace rubricon::directory {

// bytea's hex form of value, as a statement's parameter takes it.
std::string ByteaHex(std::string_view value);

// Rows for COPY ... FROM STDIN in its text format, built a field at a time.
class PgCopyRows {
public:
    PgCopyRows& Text(std::string_view value);
    PgCopyRows& Integer(std::int64_t value);
    PgCopyRows& Boolean(bool value);
    // A bytea field.
    PgCopyRows& Bytes(std::string_view value);
    void EndRow();

    const std::string& Rows() const { return m_rows; }
    std::size_t Size() const { return m_rows.size(); }
    void Clear() { m_rows.clear(); }

private:
    void Separate();

    std::string m_rows;
    bool m_rowStarted = false;
};

} // namespace rubricon::directory
