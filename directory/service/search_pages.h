#pragma once

#include "directory/service/search_form.h"
#include "directory/store/directory_store.h"

#include <cstdint>
#include <string>

// The public pages of the three searches, server-rendered, in UTF-8. Each
// takes values and returns the page; every value is escaped where it is written.
namespace rubricon::directory {

// What the home page says of the directory and its publisher (contact: empty when not given).
struct HomeFacts {
    std::int64_t entries = 0;
    std::string contact;
    bool demo = false;
};

// The three empty search forms, what the service is, whom to ask for erasure or consent.
std::string HomePage(const HomeFacts& facts);

// The form as filled in, above what its search found: the entries, or that
// none matched, or that more matched than limit; with the errors beside their
// fields instead when the form has any.
std::string ResultPage(const FilledForm& form, const SearchResult& result, std::size_t limit);

// One entry in full, found by form's search: how to call it, map it and save it.
std::string EntryPage(const FilledForm& form, const Entry& entry);

// The entry an address named is not among what its search finds (any more).
std::string MissingEntryPage(const FilledForm& form);

// The store did not answer.
std::string UnavailablePage();

// The national digits that name an entry in the addresses of its page and its card.
std::string EntryKey(const Entry& entry);

} // namespace rubricon::directory
