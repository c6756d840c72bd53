/*
 * Builds seven tab-separated lists into the program and parses them on demand. One macro has the
 * assembler copy a file between a begin and an end symbol, and a second turns such a pair into a
 * function that returns a view of the bytes. ListRows takes such a view and copies its fields into
 * strings, parsing afresh on every call.
 */
#include "directory/fill/demo_lists.h"

#include <algorithm>

// Each list file goes into the read-only data as it is, between two symbols.
#define RUBRICON_EMBED(symbol, file)                                                                                   \
    __asm__(                                                                                                           \
        ".section .rodata\n"                                                                                           \
        ".global " #symbol "_begin\n" #symbol                                                                          \
        "_begin:\n"                                                                                                    \
        ".incbin \"" RUBRICON_DEMO_DATA_DIR "/" file                                                                   \
        "\"\n"                                                                                                         \
        ".global " #symbol "_end\n" #symbol                                                                            \
        "_end:\n"                                                                                                      \
        ".previous\n");                                                                                                \
    extern "C" const char symbol##_begin[];                                                                            \
    extern "C" const char symbol##_end[];

// The assembler reads these files while this source is built, so an edited list reaches the
// program only once this source is assembled again.
RUBRICON_EMBED(rubricon_comuni, "comuni.tsv")
RUBRICON_EMBED(rubricon_cognomi, "cognomi.tsv")
RUBRICON_EMBED(rubricon_nomi_maschili, "nomi_maschili.tsv")
RUBRICON_EMBED(rubricon_nomi_femminili, "nomi_femminili.tsv")
RUBRICON_EMBED(rubricon_tipi_strada, "tipi_strada.tsv")
RUBRICON_EMBED(rubricon_vie_note, "vie_note.tsv")
RUBRICON_EMBED(rubricon_attivita, "attivita.tsv")

namespace rubricon::directory {

// The length is the distance between the two symbols, because .incbin adds no terminating zero.
// The bytes are static, so a view stays valid for the whole run.
#define RUBRICON_LIST(function, symbol)                                                                                \
    std::string_view function()                                                                                        \
    {                                                                                                                  \
        return std::string_view(symbol##_begin, static_cast<std::size_t>(symbol##_end - symbol##_begin));              \
    }

RUBRICON_LIST(ComuniList, rubricon_comuni)
RUBRICON_LIST(CognomiList, rubricon_cognomi)
RUBRICON_LIST(NomiMaschiliList, rubricon_nomi_maschili)
RUBRICON_LIST(NomiFemminiliList, rubricon_nomi_femminili)
RUBRICON_LIST(TipiStradaList, rubricon_tipi_strada)
RUBRICON_LIST(VieNoteList, rubricon_vie_note)
RUBRICON_LIST(AttivitaList, rubricon_attivita)

std::vector<std::vector<std::string>> ListRows(std::string_view list)
{
    std::vector<std::vector<std::string>> rows;
    std::size_t start = 0;
    while (start < list.size()) {
        // Without a final newline find gives npos, which min turns into the end of the list.
        const std::size_t end = std::min(list.find('\n', start), list.size());
        const std::string_view line = list.substr(start, end - start);
        if (!line.empty()) {
            std::vector<std::string> row;
            std::size_t from = 0;
            // The test is <= so that a tab ending the line still yields an empty last field: for
            // "a" and a tab, the first pass stores "a" and sets from to 2, the line's size, and
            // the second stores "".
            while (from <= line.size()) {
                const std::size_t tab = std::min(line.find('\t', from), line.size());
                row.emplace_back(line.substr(from, tab - from));
                from = tab + 1;
            }
            rows.push_back(std::move(row));
        }
        start = end + 1;
    }
    return rows;
}

} // namespace rubricon::directory
