#pragma once

#include <stdexcept>
#include <string>

namespace rubricon {

// Every failure the user may see is an Error carrying one message text,
// in Windows-1252 like all engine text.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& message) : std::runtime_error(message) {}
};

// The directory has nothing for what was asked: an answer, not a failure to
// get one, which a script tells apart from a service that could not be reached.
class NotListed : public Error {
public:
    using Error::Error;
};

// An I/O failure of the text-file steps; the message follows from the code.
class IoError : public Error {
public:
    explicit IoError(int code);
    int code() const noexcept { return m_code; }

private:
    int m_code;
};

// The message that the fixed table gives for an I/O error code.
std::string IoErrorMessage(int code);

// The text the error box shows: a full stop is added when the message ends
// in a character whose code is above that of ".".
std::string ErrorBoxText(const std::string& message);

} // namespace rubricon
