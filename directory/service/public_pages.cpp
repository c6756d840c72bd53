#include "directory/service/public_pages.h"

#include "directory/service/html_text.h"
#include "directory/service/service_text.h"

namespace rubricon::directory {

namespace {

// 250000 as Italians write it: 250.000.
std::string WithThousandsDots(std::int64_t number)
{
    std::string digits = std::to_string(number);
    const std::size_t first = digits.front() == '-' ? 1 : 0;
    for (std::size_t at = digits.size(); at > first + 3; at -= 3) {
        digits.insert(at - 3, ".");
    }
    return digits;
}

std::string ContactHtml(const std::string& contact)
{
    return "<strong>" + HtmlEscape(ToCp1252(contact)) + "</strong>";
}

} // namespace

std::string HomePage(std::int64_t entries, const std::string& contact, bool demo)
{
    std::string page = PageStart("Rubricon - Servizio elenchi");
    page += "<h1>Rubricon</h1>\r\n";
    page +=
        "<p>Questo &egrave; il servizio elenchi di Rubricon, il programma per cercare persone e aziende negli "
        "elenchi telefonici italiani. Risponde alle ricerche per nominativo, per indirizzo e per numero di "
        "telefono che il programma gli rivolge.</p>\r\n";
    page += "<p>L'elenco contiene " + WithThousandsDots(entries) + (entries == 1 ? " voce" : " voci") + ".</p>\r\n";
    if (demo) {
        page +=
            "<p class=\"demo\"><strong>Le voci di questo elenco sono inventate.</strong> &Egrave; l'elenco "
            "dimostrativo di Rubricon: nomi e indirizzi sono generati a caso e non descrivono persone o aziende "
            "reali. Se un numero coincide con quello di qualcuno, la voce non lo riguarda.</p>\r\n";
    }
    page += "<h2>I vostri dati</h2>\r\n";
    if (contact.empty()) {
        page +=
            "<p>Chi gestisce questo servizio non ha ancora indicato un recapito per le richieste di cancellazione "
            "e di consenso alla ricerca inversa.</p>\r\n";
    } else {
        page +=
            "<p>Per chiedere che una voce sia cancellata o corretta, o per dare o revocare il consenso a essere "
            "trovati per numero di telefono (ricerca inversa), scrivere a chi gestisce questo servizio: " +
            ContactHtml(contact) + ".</p>\r\n";
    }
    page +=
        "<ul>\r\n<li><a href=\"/downloads.php\">Scarica Rubricon</a></li>\r\n"
        "<li><a href=\"/donazioni.php\">Sostieni Rubricon</a></li>\r\n</ul>\r\n";
    return page + kPageEnd;
}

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
    if (!contact.empty()) {
        page += "<p>Per una donazione a chi gestisce questo servizio, anche in forma anonima, scrivere a " +
                ContactHtml(contact) + ".</p>\r\n";
    }
    return page + kPageEnd;
}

std::string RobotsText()
{
    // The searches and the pages that show one person's entry are for the program, not for an index.
    return "User-agent: *\nDisallow: /api/\nDisallow: /it/italy/\n";
}

} // namespace rubricon::directory
