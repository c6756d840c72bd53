#pragma once

#include "engine/pages/contact.h"
#include "lookup/output/json_text.h"

#include <optional>
#include <string>
#include <vector>

// What rubricon-lookup prints; every input is Windows-1252, every output UTF-8.
namespace rubricon::lookup {

// Six lines, "Nominativo: " to "Mappa: ".
std::string ContactText(const Contact& contact);

// The list with each CR LF as a line end, ending in one unless empty.
std::string ListText(const std::string& list);

// The list split into its lines; a final CR LF starts no empty line.
std::vector<std::string> ListLines(const std::string& list);

// The contact's members, and those of ErrorJson, for outputs that add their own.
Json ContactObject(const Contact& contact);
Json ErrorObject(const std::string& message, const std::optional<std::string>& detail = std::nullopt);
std::string ListJson(const std::string& list);
// {"errore": message}, with "dettaglio" when a detail is known.
std::string ErrorJson(const std::string& message, const std::optional<std::string>& detail = std::nullopt);
// The result of a command that has none to print.
std::string EmptyJson();

// A message of the engine as a line for the terminal.
std::string MessageLine(const std::string& message);

} // namespace rubricon::lookup
