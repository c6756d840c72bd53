#pragma once

#include "engine/text/errors.h"

#include <map>
#include <string>
#include <string_view>

namespace rubricon::directory {

// A request the service refuses; the message says why, in Italian.
class BadRequest : public Error {
public:
    BadRequest(int status, const std::string& message) : Error(message), m_status(status) {}
    int Status() const noexcept { return m_status; }

private:
    int m_status;
};

// The parameters of a query string, decoded: "+" is a blank, %XX a byte;
// the bytes stay as sent (Windows-1252). The first of repeated keys counts.
// Throws BadRequest (400) on a broken %XX, which the program never sends.
std::map<std::string, std::string> DecodeQuery(std::string_view query);

// Every byte but letters, digits and "-._~" as %XX, so the text is safe in a
// query and inside an HTML attribute.
std::string PercentEncode(std::string_view bytes);

} // namespace rubricon::directory
