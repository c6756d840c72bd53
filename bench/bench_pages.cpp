/*
 * Builds benchmark inputs in memory by repeating fixed text, and writes such bytes to a file
 * unchanged.
 */
#include "bench_pages.h"

#include <fstream>
#include <stdexcept>

namespace rubricon::bench {

std::string ReversePage(std::size_t size)
{
    const std::string filler =
        "    <div class=\"ad-box\"><a href=\"/it/italy/ads.aspx?id=1234&amp;pos=7\">Pubblicit\xE0</a></div>\r\n"
        "    <p class=\"hint\">Cerca un numero di telefono, un nome o un indirizzo in Italia.</p>\r\n";
    const std::string result =
        "<div class=\"result-item\"><div class=\"result-head\"><h3>1. Pasticceria Aurora<!--Rank=3--></h3></div>\r\n"
        "<div class=\"result-box-col\"><div><strong>Via delle Rose 12, 40121 Bologna (BO)</strong></div>\r\n"
        "<ul><li><a href=\"map.aspx?id=42&amp;z=15\" class=\"result-link-map\">Mappa</a></li></ul>\r\n"
        "</body></html>\r\n";
    std::string page = "<html><head><title>Ricerca inversa</title></head><body>\r\n";
    page.reserve(size + filler.size() + result.size());
    // The loop stops as soon as the result would bring the page to size, so a long page passes
    // size by less than one filler. A size of 0 still gives the head and the result.
    while (page.size() + result.size() < size) {
        page += filler;
    }
    return page + result;
}

std::string DirectoryReply(std::size_t count)
{
    std::string reply;
    const std::string record = "Rossi Mario, Via Garibaldi 117, 40121 Bologna (BO), 051 1234567~~~~\r\n";
    reply.reserve(count * record.size());
    for (std::size_t i = 0; i < count; ++i) {
        reply += record;
    }
    return reply;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A file that could not be opened leaves the stream failed, so that case is reported here as
    // well.
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

} // namespace rubricon::bench
