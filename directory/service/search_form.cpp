/*
 * Turns the query parameters of a search page into a FilledForm, in which a field holds its text
 * and an error message, and turns such a form back into a query string. ReadForm starts from
 * EmptyForm, which finds the form's definition in the fixed table, then checks the fields one by
 * one. An empty error string means that the field passed, and HasErrors looks at nothing else.
 * Values and field definitions sit in two parallel vectors matched by index, so their length and
 * order must agree.
 */
#include "directory/service/search_form.h"

#include "directory/service/query_string.h"
#include "directory/service/request_router.h"
#include "directory/store/directory_store.h"
#include "directory/store/search_words.h"
#include "engine/text/cp1252.h"
#include "engine/text/text_rules.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <optional>

namespace rubricon::directory {

namespace {

// The longest house number a street has, with room to spare.
constexpr std::size_t kHouseNumberDigits = 9;
// National digits of an Italian number, area or operator code included.
constexpr std::size_t kFewestPhoneDigits = 6;
constexpr std::size_t kMostPhoneDigits = 11;

// Each UTF-8 character of text on its own; nullopt when text is not UTF-8.
std::optional<std::vector<std::string_view>> Characters(std::string_view text)
{
    std::vector<std::string_view> characters;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // 0x80 to 0xC1 are continuation bytes or leads of overlong pairs, and a lead above 0xF4
        // would lie past the last Unicode character: none can start a character.
        if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4) {
            return std::nullopt;
        }
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // substr stops at the end of the text, so a sequence cut short gives a shorter view and
        // fails the size test. For "è", bytes C3 A8, the lead gives length 2 and A8 passes the
        // continuation mask.
        const std::string_view one = text.substr(at, length);
        const bool whole = one.size() == length && std::all_of(one.begin() + 1, one.end(), [](char c) {
                               return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
                           });
        if (!whole) {
            return std::nullopt;
        }
        characters.push_back(one);
        at += length;
    }
    // Empty text gives an empty vector, not nullopt: it counts as valid UTF-8.
    return characters;
}

// What is wrong with a typed text whatever its field, or nothing.
std::string TextProblem(std::string_view text, const std::string& label)
{
    // The first problem found is the one reported. UTF-8 comes first because the later tests work
    // on whole characters.
    const auto characters = Characters(text);
    if (!characters) {
        return "Il campo " + label + " contiene byte che non formano un testo UTF-8: riscriverlo.";
    }
    for (const std::string_view character : *characters) {
        if (static_cast<unsigned char>(character[0]) < 0x20) {
            return "Il campo " + label + " contiene un carattere di controllo: riscriverlo.";
        }
        // Converting one character at a time lets the message quote the very one that does not
        // fit.
        if (!Utf8ToCp1252(character)) {
            return "Il campo " + label + " contiene \xC2\xAB" + std::string(character) +
                   "\xC2\xBB, un carattere che l'elenco non pu\xC3\xB2 contenere: sostituirlo con una lettera "
                   "dell'alfabeto italiano.";
        }
    }
    // Counts characters, although the limit is named in bytes: they have all passed the
    // Windows-1252 test above, where a character takes one byte. 200 times "è" is 400 bytes of
    // UTF-8 and still passes.
    if (characters->size() > kMaxValueBytes) {
        return "Il campo " + label + " \xC3\xA8 troppo lungo: sono ammessi al massimo " +
               std::to_string(kMaxValueBytes) + " caratteri.";
    }
    if (QueryWords(text).size() > kMaxWords) {
        return "Il campo " + label + " contiene troppe parole: ne sono ammesse al massimo " +
               std::to_string(kMaxWords) + ".";
    }
    return {};
}

// Digits alone pass, nine at most; a longer number gets the same message as "12/A".
std::string HouseNumberProblem(const std::string& text)
{
    if (text.empty() ||
        (text.size() <= kHouseNumberDigits && text.find_first_not_of("0123456789") == std::string::npos)) {
        return {};
    }
    return "Il numero civico deve essere un numero intero, senza lettere n\xC3\xA9 barre: per 12/A scrivere 12.";
}

// Tests the signs, then the country, then length and first digit. The country goes before the
// length so that "+44 20 1234" is called foreign whatever its number of digits.
std::string PhoneProblem(const std::string& text)
{
    if (text.find_first_not_of("0123456789 +()./-") != std::string::npos) {
        return "Il numero pu\xC3\xB2 contenere solo cifre, spazi e i segni + ( ) . / -.";
    }
    // Dropping blanks and brackets brings the prefix to the front: "(+39) 06 123456" becomes
    // "+3906123456" and "00 39" becomes "0039".
    std::string written;
    std::copy_if(text.begin(), text.end(), std::back_inserter(written),
                 [](char c) { return c == '+' || std::isdigit(static_cast<unsigned char>(c)); });
    // Another country's code, written either way; no Italian number starts with 00.
    const bool foreign = (written.starts_with("+") && !written.starts_with("+39")) ||
                         (written.starts_with("00") && !written.starts_with("0039"));
    if (foreign) {
        return "Il numero non \xC3\xA8 italiano: il prefisso internazionale dell'Italia \xC3\xA8 +39.";
    }
    // The limits apply to what PhoneDigits returns, not to the text as typed, and the message
    // reports that same count.
    const std::string digits = PhoneDigits(text);
    if (digits.size() < kFewestPhoneDigits || digits.size() > kMostPhoneDigits) {
        return "Un numero italiano ha da " + std::to_string(kFewestPhoneDigits) + " a " +
               std::to_string(kMostPhoneDigits) + " cifre, prefisso compreso: qui ne sono scritte " +
               std::to_string(digits.size()) + ".";
    }
    // digits[0] exists, since fewer than six digits have already been refused.
    if (digits[0] != '0' && digits[0] != '3') {
        return "Un numero italiano inizia con 0 se \xC3\xA8 di rete fissa e con 3 se \xC3\xA8 mobile.";
    }
    return {};
}

// What a field must hold for its search to run, in the program's words.
std::string EmptyProblem(SearchKind kind, std::string_view key)
{
    if (kind == SearchKind::reverse) {
        return "Numero di telefono non specificato.";
    }
    if (key == "cognome") {
        return "Il campo Cognome non pu\xC3\xB2 essere vuoto.";
    }
    if (key == "indirizzo") {
        return "Il campo Indirizzo non pu\xC3\xB2 essere vuoto.";
    }
    if (key == "dove") {
        return "Il campo Localit\xC3\xA0 non pu\xC3\xB2 essere vuoto.";
    }
    // "nome" and "civico" end here: they may stay blank.
    return {};
}

} // namespace

const std::vector<FormDefinition>& SearchForms()
{
    // Built on the first call and kept until the program ends, so the definition pointers that
    // forms hold stay valid. The keys are also the parameter names of the query, and EmptyProblem
    // and ReadForm compare some of them as text: a key renamed here must be renamed there.
    static const std::vector<FormDefinition> forms = {
        {SearchKind::reverse, "/cerca/numero", "numero", "Numero", {{"numero", "Numero di telefono", "tel"}}},
        {SearchKind::name,
         "/cerca/nome",
         "nome",
         "Cognome e nome",
         {{"cognome", "Cognome o ragione sociale", ""}, {"nome", "Nome", ""}, {"dove", "Localit\xC3\xA0", ""}}},
        {SearchKind::address,
         "/cerca/indirizzo",
         "indirizzo",
         "Indirizzo",
         {{"indirizzo", "Indirizzo", ""}, {"civico", "Numero civico", "numeric"}, {"dove", "Localit\xC3\xA0", ""}}},
    };
    return forms;
}

// Relies on each SearchKind having its row in SearchForms: a new kind needs one before it is
// looked up here.
const FormDefinition& SearchFormOf(SearchKind kind)
{
    const auto& forms = SearchForms();
    return *std::find_if(forms.begin(), forms.end(), [kind](const FormDefinition& form) { return form.kind == kind; });
}

const std::string& FilledForm::Value(std::string_view key) const
{
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (definition->fields[i].key == key) {
            return fields[i].value;
        }
    }
    // The function returns a reference, so an unknown key needs an empty string that outlives the
    // call.
    static const std::string none;
    return none;
}

bool FilledForm::HasErrors() const
{
    return std::any_of(fields.begin(), fields.end(), [](const FormField& field) { return !field.error.empty(); });
}

std::string FilledForm::Query() const
{
    // Blank fields are written too: Rossi in Roma gives "cognome=Rossi&nome=&dove=Roma". The "&"
    // is bare, so whoever puts the query in HTML must escape it.
    std::string query;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        query += (i == 0 ? "" : "&") + std::string(definition->fields[i].key) + "=" + PercentEncode(fields[i].value);
    }
    return query;
}

FilledForm EmptyForm(SearchKind kind)
{
    const FormDefinition& definition = SearchFormOf(kind);
    // The fields start with no error even where a value is required, since nothing has been
    // checked yet.
    return {&definition, std::vector<FormField>(definition.fields.size())};
}

FilledForm ReadForm(SearchKind kind, const std::map<std::string, std::string>& parameters)
{
    FilledForm form = EmptyForm(kind);
    for (std::size_t i = 0; i < form.fields.size(); ++i) {
        const FieldDefinition& definition = form.definition->fields[i];
        const auto found = parameters.find(definition.key);
        FormField& field = form.fields[i];
        // A missing parameter counts as a blank field, and parameters that are no field of the
        // form are ignored.
        field.value = found == parameters.end() ? std::string() : found->second;
        field.error = TextProblem(field.value, definition.label);
        if (!field.error.empty()) {
            // Shown back as the bytes would read in Windows-1252, the one text that any bytes make.
            if (!Characters(field.value)) {
                // A lone byte E8, for example, becomes C3 A8, "è".
                field.value = Cp1252ToUtf8(field.value);
            }
            continue;
        }
        const std::string trimmed = TextTrim(field.value);
        // The trimmed copy serves the checks alone; field.value keeps the blanks as typed. Blank
        // text is handled first, so the number checks below get at least one character.
        if (trimmed.empty()) {
            field.error = EmptyProblem(kind, definition.key);
        } else if (std::string_view(definition.key) == "civico") {
            field.error = HouseNumberProblem(trimmed);
        } else if (kind == SearchKind::reverse) {
            field.error = PhoneProblem(trimmed);
        }
    }
    return form;
}

} // namespace rubricon::directory
