#pragma once

#include "directory/service/service_metrics.h"

#include <map>
#include <string>
#include <string_view>
#include <vector>

// The three search forms of the public pages: their fields, and what a
// browser sent back from one of them, checked. Texts UTF-8.
namespace rubricon::directory {

struct FieldDefinition {
    const char* key;
    const char* label;
    // The keyboard a phone shows for it; empty for ordinary text.
    const char* inputMode;
};

struct FormDefinition {
    SearchKind kind;
    // Where the form is sent, and the key of its id on the page.
    const char* path;
    const char* key;
    const char* heading;
    std::vector<FieldDefinition> fields;
};

// The reverse lookup, the search by name, the search by address, in the order the home page shows them.
const std::vector<FormDefinition>& SearchForms();
const FormDefinition& SearchFormOf(SearchKind kind);

// One field as the page shows it back: what was typed, and what is wrong with it.
struct FormField {
    std::string value;
    std::string error;
};

struct FilledForm {
    const FormDefinition* definition;
    // In the order of the definition's fields.
    std::vector<FormField> fields;

    const std::string& Value(std::string_view key) const;
    bool HasErrors() const;
    // The form as a query string, as a browser sends it.
    std::string Query() const;
};

// An empty form, as the home page shows it.
FilledForm EmptyForm(SearchKind kind);

// The form of kind as the query filled it in, every field checked: text a
// browser cannot have sent from a UTF-8 page, a character Windows-1252 cannot
// hold, the limits of the program's searches, the fields a search needs.
FilledForm ReadForm(SearchKind kind, const std::map<std::string, std::string>& parameters);

} // namespace rubricon::directory
