#pragma once

#include <cstdint>
#include <string>

// The pages the public reads in a browser, in Windows-1252.
namespace rubricon::directory {

// The service's home page: what it is, how many entries it holds, whether
// they are invented, whom to ask for erasure or consent (contact, UTF-8; empty
// when the publisher gave none), where to get the program and how to support it.
std::string HomePage(std::int64_t entries, const std::string& contact, bool demo);

// A small page that says where to get the program.
std::string DownloadsPage(const std::string& latestVersion);

// The page the program's donation link opens: the ways to support the project.
std::string DonationsPage(const std::string& contact);

// Keeps crawlers off the searches and the pages that show a person.
std::string RobotsText();

} // namespace rubricon::directory
