#pragma once

#include <string>

// The frame every public page of the searches shares, in UTF-8.
namespace rubricon::directory {

// Whether search engines may list the page: never one that shows entries.
enum class Indexing { allowed, refused };

// A whole page: title is plain text, main the page's own markup.
std::string WebPage(const std::string& title, Indexing indexing, const std::string& main);

// The one stylesheet of the pages, with its address.
inline constexpr const char* kStyleSheetPath = "/stile.css";
std::string StyleSheet();

// What lets a browser add the reverse lookup as a search engine.
std::string OpenSearchDescription();

} // namespace rubricon::directory
