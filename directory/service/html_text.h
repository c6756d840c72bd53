#pragma once

#include <string>
#include <string_view>

// The pieces every page of the service is made of, in Windows-1252.
namespace rubricon::directory {

// The start of a page up to its open body.
std::string PageStart(const std::string& title);

inline constexpr const char* kPageEnd = "</body></html>\r\n";

// Text for an HTML element or attribute value.
std::string HtmlEscape(std::string_view text);

} // namespace rubricon::directory
