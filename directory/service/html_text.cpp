/*
 * Builds the opening of a page and escapes text for use in it, each as a new string.
 */
#include "directory/service/html_text.h"

namespace rubricon::directory {

std::string PageStart(const std::string& title)
{
    // The title is inserted as it stands, so callers pass text already fit for HTML.
    return "<!DOCTYPE html>\r\n<html lang=\"it\"><head><meta charset=\"windows-1252\">\r\n<title>" + title +
           "</title></head>\r\n<body>\r\n";
}

std::string HtmlEscape(std::string_view text)
{
    std::string escaped;
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

} // namespace rubricon::directory
