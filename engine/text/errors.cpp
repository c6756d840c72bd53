/*
 * Turns I/O error codes into message texts, which IoError takes as its own while keeping the code,
 * and ends messages for the error box.
 */
#include "engine/text/errors.h"

namespace rubricon {

IoError::IoError(int code) : Error(IoErrorMessage(code)), m_code(code) {}

std::string IoErrorMessage(int code)
{
    switch (code) {
    case 2: return "File not found";
    case 3: return "Invalid filename";
    case 4: return "Too many open files";
    case 5: return "File access denied";
    case 100: return "Read beyond end of file";
    case 101: return "Disk full";
    case 106: return "Invalid numeric input";
    default: return "I/O error " + std::to_string(code);
    }
}

std::string ErrorBoxText(const std::string& message)
{
    // Compared unsigned, so an accented last letter such as 0xF2 gets its full stop too; a final
    // "!" (0x21) gets none.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') {
        return message + ".";
    }
    return message;
}

} // namespace rubricon
