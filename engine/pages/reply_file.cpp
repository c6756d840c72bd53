/*
 * Reads a reply file once and deletes it, holding back a read error until then.
 */
#include "engine/pages/reply_file.h"

#include "engine/platform/temp_files.h"
#include "engine/platform/text_file.h"

#include <exception>

namespace rubricon {

std::string TakeReplyFile(const std::string& path)
{
    TextFile file;
    std::string text;
    std::exception_ptr failure;
    try {
        file.Open(path);
        text = file.ReadJoinedLines();
    } catch (...) {
        failure = std::current_exception();
    }
    file.Close();
    DeleteOwnFile(path);
    // Close throws after a failed open, so an error still held here came from ReadJoinedLines.
    if (failure) {
        std::rethrow_exception(failure);
    }
    return text;
}

} // namespace rubricon
