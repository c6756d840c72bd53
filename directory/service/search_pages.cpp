/*
 * Builds the public HTML pages by joining strings. Small helpers give an entry's name, address,
 * phone and links as plain text; the functions that write markup pass these through HtmlEscape as
 * they insert them, so a helper that escaped too would do it twice. The page functions combine
 * these pieces with the form and give the result to WebPage, together with a title in plain text.
 * Links to an entry repeat the query of the form that found it and add the entry's key, which lets
 * the entry's page lead back to the same results.
 */
#include "directory/service/search_pages.h"

#include "directory/service/html_text.h"
#include "directory/service/query_string.h"
#include "directory/service/web_page.h"

namespace rubricon::directory {

namespace {

constexpr const char* kSiteName = "Rubricon";
// An en dash between blanks, as UTF-8 bytes.
constexpr const char* kDash = " \xE2\x80\x93 ";

// 250000 as Italians write it: 250.000.
std::string WithThousandsDots(std::int64_t number)
{
    std::string digits = std::to_string(number);
    // Keeps the minus sign out of the grouping: -123 stays "-123", not "-.123".
    const std::size_t first = digits.front() == '-' ? 1 : 0;
    // Works from the right, so an insertion never shifts the positions still to come: 1234567
    // becomes "1234.567", then "1.234.567", and the loop stops at position 1.
    for (std::size_t at = digits.size(); at > first + 3; at -= 3) {
        digits.insert(at - 3, ".");
    }
    return digits;
}

std::string FieldId(const FilledForm& form, std::size_t field)
{
    // The home page shows all the forms together and "dove" is in two of them: the form's key in
    // front keeps the ids apart, as in "nome-dove" and "indirizzo-dove".
    return std::string(form.definition->key) + "-" + form.definition->fields[field].key;
}

// Writes one form with its values, and its errors if it has any, for the home page and the result
// page alike. Paths and keys go in unescaped because they are constants of SearchForms; labels and
// typed values are escaped.
std::string FormMarkup(const FilledForm& form)
{
    const FormDefinition& definition = *form.definition;
    const std::string headingId = std::string("cerca-") + definition.key;
    std::string html = "<search aria-labelledby=\"" + headingId + "\">\n<h2 id=\"" + headingId + "\">" +
                       HtmlEscape(definition.heading) + "</h2>\n<form action=\"" + definition.path +
                       "\" method=\"get\">\n";
    for (std::size_t i = 0; i < form.fields.size(); ++i) {
        const FieldDefinition& field = definition.fields[i];
        const FormField& filled = form.fields[i];
        const std::string id = FieldId(form, i);
        // The input tag is left open here, since further attributes may follow.
        html += "<div>\n<label for=\"" + id + "\">" + HtmlEscape(field.label) + "</label>\n<input id=\"" + id +
                "\" name=\"" + field.key + "\" type=\"text\" value=\"" + HtmlEscape(filled.value) + "\"";
        // Ordinary text has an empty string here, never a null pointer, so reading its first
        // character is enough.
        if (*field.inputMode != '\0') {
            html += std::string(" inputmode=\"") + field.inputMode + "\"";
        }
        // Both branches must close the input tag. The one with an error first points
        // aria-describedby at the id of the paragraph it then writes, so the two ids have to stay
        // equal.
        if (!filled.error.empty()) {
            html += " aria-invalid=\"true\" aria-describedby=\"" + id + "-errore\">\n<p class=\"errore\" id=\"" + id +
                    "-errore\">" + HtmlEscape(filled.error) + "</p>\n";
        } else {
            html += ">\n";
        }
        html += "</div>\n";
    }
    return html + "<button type=\"submit\">Cerca</button>\n</form>\n</search>\n";
}

std::string EntryName(const Entry& entry)
{
    // The blank comes with the given name, so a surname or company name alone has none at its end.
    return entry.givenName.empty() ? entry.surname : entry.surname + " " + entry.givenName;
}

std::string StreetLine(const Entry& entry)
{
    return entry.houseNumber.empty() ? entry.street : entry.street + " " + entry.houseNumber;
}

std::string TownLine(const Entry& entry)
{
    return entry.cap + " " + entry.town + " (" + entry.province + ")";
}

std::string PhoneText(const Entry& entry)
{
    return entry.prefix + " " + entry.number;
}

// RFC 3966's global form, which a phone dials from anywhere.
std::string TelUri(const Entry& entry)
{
    // Prefix 06 and number 123456 give "tel:+3906123456": the leading 0 of a landline stays.
    return "tel:+39" + EntryKey(entry);
}

std::string EntryAddress(const FilledForm& form, const Entry& entry, const char* page)
{
    // For a search by name this gives
    // "/cerca/nome/voce?cognome=Rossi&nome=&dove=Roma&voce=06123456". The form must be the one
    // that found the entry. Its "&" are bare and the callers escape them.
    return std::string(form.definition->path) + page + "?" + form.Query() + "&voce=" + EntryKey(entry);
}

std::string MapUri(const Entry& entry)
{
    // The address is encoded as one value, so an "&" or "#" in a street name cannot cut the query
    // short.
    return "https://www.openstreetmap.org/search?query=" +
           PercentEncode(StreetLine(entry) + ", " + entry.cap + " " + entry.town);
}

std::string SearchName(const FilledForm& form)
{
    const SearchKind kind = form.definition->kind;
    return std::string("Ricerca per ") + (kind == SearchKind::reverse ? "numero"
                                          : kind == SearchKind::name  ? "cognome e nome"
                                                                      : "indirizzo");
}

std::string SearchTitle(const FilledForm& form)
{
    std::string typed;
    for (const FormField& field : form.fields) {
        if (!field.value.empty()) {
            // The comma depends on what has been gathered so far, not on the field's position, so
            // a blank first field leaves no comma in front. Rossi and Roma give "Rossi, Roma –
            // Ricerca per cognome e nome – Rubricon".
            typed += (typed.empty() ? "" : ", ") + field.value;
        }
    }
    return (form.HasErrors() ? "Errore: " : "") + (typed.empty() ? "" : typed + kDash) + SearchName(form) + kDash +
           kSiteName;
}

std::string CutMessage(const FilledForm& form, std::size_t limit)
{
    const std::string shown = "Le voci trovate sono pi\xC3\xB9 di " + std::to_string(limit) +
                              ": sono mostrate le prime " + std::to_string(limit) + ". ";
    // The advice names the optional field that narrows the search: the house number for an
    // address, the given name otherwise.
    if (form.definition->kind == SearchKind::address) {
        return shown +
               "Per trovare le altre, aggiungere il numero civico o indicare una localit\xC3\xA0 pi\xC3\xB9 "
               "precisa.";
    }
    return shown + "Per trovare le altre, aggiungere il nome o indicare una localit\xC3\xA0 pi\xC3\xB9 precisa.";
}

std::string EntryItem(const FilledForm& form, const Entry& entry)
{
    // The href is escaped as well, because the address joins its parameters with bare "&".
    return "<li>\n<h3><a href=\"" + HtmlEscape(EntryAddress(form, entry, "/voce")) + "\">" +
           HtmlEscape(EntryName(entry)) + "</a></h3>\n<p>" + HtmlEscape(StreetLine(entry)) + ", " +
           HtmlEscape(TownLine(entry)) + "</p>\n<p><a href=\"" + HtmlEscape(TelUri(entry)) + "\">" +
           HtmlEscape(PhoneText(entry)) + "</a></p>\n</li>\n";
}

} // namespace

std::string EntryKey(const Entry& entry)
{
    // Both the dialling link and the addresses of page and card are built on this key, so a change
    // of its format changes them all. Entries with the same number have the same key.
    return PhoneDigits(entry.prefix + entry.number);
}

std::string HomePage(const HomeFacts& facts)
{
    std::string main =
        "<h1>Elenco telefonico</h1>\n<p>Questo &egrave; il servizio elenchi di Rubricon: cerca chi ha "
        "un numero di telefono, oppure persone e aziende per nome o per indirizzo. L'elenco contiene " +
        WithThousandsDots(facts.entries) + (facts.entries == 1 ? " voce." : " voci.") + "</p>\n";
    if (facts.demo) {
        main +=
            "<p class=\"avviso\"><strong>Le voci di questo elenco sono inventate.</strong> &Egrave; l'elenco "
            "dimostrativo di Rubricon: nomi e indirizzi sono generati a caso e non descrivono persone o aziende "
            "reali. Se un numero coincide con quello di qualcuno, la voce non lo riguarda.</p>\n";
    }
    // Fresh empty forms, in the order of SearchForms, so no error can show here.
    for (const FormDefinition& definition : SearchForms()) {
        main += FormMarkup(EmptyForm(definition.kind));
    }
    main += "<h2>I vostri dati</h2>\n";
    // With no contact the page says so, instead of inviting people to write to a blank address.
    if (facts.contact.empty()) {
        main +=
            "<p>Chi gestisce questo servizio non ha ancora indicato un recapito per le richieste di "
            "cancellazione e di consenso alla ricerca inversa.</p>\n";
    } else {
        main +=
            "<p>Per chiedere che una voce sia cancellata o corretta, o per dare o revocare il consenso a essere "
            "trovati per numero di telefono (ricerca inversa), scrivere a chi gestisce questo servizio: <strong>" +
            HtmlEscape(facts.contact) + "</strong>.</p>\n";
    }
    main += "<p>La ricerca per numero trova solo chi ha acconsentito a essere trovato cos&igrave;.</p>\n";
    // The one page here that allows indexing; the others pass Indexing::refused.
    return WebPage(std::string(kSiteName) + kDash + "Elenco telefonico: cerca per numero, nome o indirizzo",
                   Indexing::allowed, main);
}

// Writes all the entries it is given: limit appears in the message alone, so the caller must
// already have cut the list to it.
std::string ResultPage(const FilledForm& form, const SearchResult& result, std::size_t limit)
{
    std::string main = "<h1>" + HtmlEscape(SearchName(form)) + "</h1>\n" + FormMarkup(form) +
                       "<section aria-labelledby=\"risultati\">\n<h2 id=\"risultati\">Risultati</h2>\n";
    // Errors are tested first: result is then not read at all, and an empty one is not reported as
    // "nothing found".
    if (form.HasErrors()) {
        main +=
            "<p role=\"status\" class=\"esito\">La ricerca non &egrave; stata fatta: correggere il campo "
            "segnalato.</p>\n";
    } else if (result.entries.empty()) {
        main += "<p role=\"status\" class=\"esito\">Nessuna voce trovata.";
        // A number may be in the directory and still not be found this way, so the reverse search
        // adds the reason.
        if (form.definition->kind == SearchKind::reverse) {
            main += " La ricerca per numero trova solo chi ha acconsentito a essere trovato cos&igrave;.";
        }
        main += "</p>\n";
    } else {
        const std::size_t count = result.entries.size();
        // cut is tested before the count, since the count of a cut list is not the number of
        // matches.
        main += "<p role=\"status\" class=\"esito\">" +
                HtmlEscape(result.cut   ? CutMessage(form, limit)
                           : count == 1 ? std::string("Una voce trovata.")
                                        : std::to_string(count) + " voci trovate.") +
                "</p>\n<ol class=\"voci\">\n";
        for (const Entry& entry : result.entries) {
            main += EntryItem(form, entry);
        }
        main += "</ol>\n";
    }
    main += "</section>\n";
    return WebPage(SearchTitle(form), Indexing::refused, main);
}

std::string EntryPage(const FilledForm& form, const Entry& entry)
{
    // Without the "voce" parameter the address leads to the whole list of results.
    const std::string results = std::string(form.definition->path) + "?" + form.Query();
    const std::string main =
        "<h1>" + HtmlEscape(EntryName(entry)) + "</h1>\n<div class=\"voce\">\n<p>" + HtmlEscape(StreetLine(entry)) +
        "<br>\n" + HtmlEscape(TownLine(entry)) + "</p>\n<p>Telefono: <a href=\"" + HtmlEscape(TelUri(entry)) + "\">" +
        HtmlEscape(PhoneText(entry)) + "</a></p>\n</div>\n<ul class=\"azioni\">\n<li><a href=\"" +
        HtmlEscape(TelUri(entry)) + "\">Chiama</a></li>\n<li><a href=\"" + HtmlEscape(MapUri(entry)) +
        "\">Vedi sulla mappa (OpenStreetMap)</a></li>\n<li><a href=\"" +
        HtmlEscape(EntryAddress(form, entry, "/voce.vcf")) +
        "\" type=\"text/vcard\">Salva nel telefono</a></li>\n"
        "<li><a href=\"" +
        HtmlEscape(results) + "\">Torna ai risultati</a></li>\n</ul>\n";
    // The town in the title tells apart people of the same name.
    return WebPage(EntryName(entry) + kDash + TownLine(entry) + kDash + kSiteName, Indexing::refused, main);
}

std::string MissingEntryPage(const FilledForm& form)
{
    // There is no entry to show, but the form is enough to run the same search again.
    const std::string results = std::string(form.definition->path) + "?" + form.Query();
    const std::string main =
        "<h1>Voce non trovata</h1>\n<p role=\"status\">Questa voce non &egrave; pi&ugrave; "
        "nell'elenco, o la ricerca che la trovava &egrave; cambiata.</p>\n<p><a href=\"" +
        HtmlEscape(results) + "\">Ripeti la ricerca</a></p>\n";
    return WebPage(std::string("Voce non trovata") + kDash + kSiteName, Indexing::refused, main);
}

// Needs neither form nor entry, so it can be built when the store has given nothing.
std::string UnavailablePage()
{
    return WebPage(std::string("Servizio non disponibile") + kDash + kSiteName, Indexing::refused,
                   "<h1>Servizio non disponibile</h1>\n<p role=\"status\">L'elenco non risponde in questo momento: "
                   "riprovare pi&ugrave; tardi.</p>\n");
}

} // namespace rubricon::directory
