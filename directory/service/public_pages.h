#pragma once

#include <cstdint>
#include <string>

// The pages about the program that its links open, in Windows-1252.
namespace rubricon::directory {

// A small page that says where to get the program.
std::string DownloadsPage(const std::string& latestVersion);

// The page the program's donation link opens: the ways to support the project.
std::string DonationsPage(const std::string& contact);

// Keeps crawlers to the home page and the pages about the program.
std::string RobotsText();

} // namespace rubricon::directory
