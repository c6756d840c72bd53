#pragma once

#include <string>
#include <string_view>
#include <vector>

// The lists the demo directory is drawn from, built into the program so
// that `demo` needs no files beside it (directory/data/*.tsv).
namespace rubricon::directory {

// town, province code, region, postal codes, population, area code
std::string_view ComuniList();
std::string_view CognomiList();
std::string_view NomiMaschiliList();
std::string_view NomiFemminiliList();
std::string_view TipiStradaList();
std::string_view VieNoteList();
std::string_view AttivitaList();

// The rows of a list, each split at its tabs; empty lines are no rows.
std::vector<std::vector<std::string>> ListRows(std::string_view list);

} // namespace rubricon::directory
