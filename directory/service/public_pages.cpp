/*
 * Builds the download page, the donations page and the crawler rules as whole strings, from fixed
 * text and the arguments alone. Both pages open with PageStart and close with kPageEnd, and the
 * values passed in go through HtmlEscape before they join the markup. Accented letters in the
 * fixed text are entities, so they do not depend on the page's charset.
 */
#include "directory/service/public_pages.h"

#include "directory/service/html_text.h"
#include "directory/service/service_text.h"

namespace rubricon::directory {

namespace {

std::string ContactHtml(const std::string& contact)
{
    // ToCp1252 runs first, so HtmlEscape works on the bytes the page will carry.
    return "<strong>" + HtmlEscape(ToCp1252(contact)) + "</strong>";
}

} // namespace

std::string DownloadsPage(const std::string& latestVersion)
{
    std::string page = PageStart("Rubricon - Download");
    page += "<h1>Rubricon " + HtmlEscape(latestVersion) + "</h1>\r\n";
    page += "<p>L'ultima versione di Rubricon &egrave; la " + HtmlEscape(latestVersion) +
            ". Per installarla, scaricare il codice sorgente del progetto e seguire le istruzioni del file "
            "README.</p>\r\n";
    return page + kPageEnd;
}

std::string DonationsPage(const std::string& contact)
{
    std::string page = PageStart("Rubricon - Donazioni");
    page += "<h1>Sostieni Rubricon</h1>\r\n";
    page +=
        "<p>Rubricon &egrave; software libero, distribuito con la licenza GNU GPL versione 3 o successiva, e "
        "funziona al 100% anche senza donazioni. Chi desidera sostenerlo pu&ograve; farlo in molti "
        "modi:</p>\r\n<ul>\r\n"
        "<li>segnalando gli errori trovati e proponendo miglioramenti a chi lo sviluppa;</li>\r\n"
        "<li>contribuendo al codice, alla documentazione o alle traduzioni, come la licenza permette;</li>\r\n"
        "<li>facendolo conoscere e aiutando a installarlo chi ne ha bisogno;</li>\r\n"
        "<li>pubblicando un servizio elenchi proprio, con i dati di chi ha acconsentito a comparirvi.</li>\r\n"
        "</ul>\r\n";
    // With an empty contact the page ends after the list, as there is nobody to write to.
    if (!contact.empty()) {
        page += "<p>Per una donazione a chi gestisce questo servizio, anche in forma anonima, scrivere a " +
                ContactHtml(contact) + ".</p>\r\n";
    }
    return page + kPageEnd;
}

// The $ in "/$" ends the match, so that rule allows the root alone; the other allowed paths win
// over "Disallow: /" because their rules are longer.
std::string RobotsText()
{
    // Only the home page and the pages about the program are for an index: never a search or a person's entry.
    return "User-agent: *\nAllow: /$\nAllow: /downloads.php\nAllow: /donazioni.php\nAllow: /stile.css\n"
           "Allow: /opensearch.xml\nDisallow: /\n";
}

} // namespace rubricon::directory
