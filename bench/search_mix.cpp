// Writes COUNT distinct directory searches, one request target a line, as the
// program sends them, drawn from the demo directory's own lists with a fixed
// seed, so that every run and every build meets the same searches:
//
//   search_mix typical|heavy COUNT > FILE
//
// typical: surnames whole and as 2-5 letter prefixes, some given names, towns
// weighted by population, regions, province codes, streets with and without a
// house number, and searches that match nothing.
// heavy: 1-3 letter surname prefixes in regions and the biggest towns, and
// streets named only by their kind or its first letters there.
#include "directory/fill/demo_lists.h"
#include "directory/fill/demo_random.h"
#include "engine/text/cp1252.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

using namespace rubricon;
using namespace rubricon::directory;

// One of values, drawn with random.
template <typename T>
const T& Any(DemoRandom& random, const std::vector<T>& values)
{
    return values[random.Below(values.size())];
}

std::vector<std::string> Column(std::string_view list, std::size_t column = 0)
{
    std::vector<std::string> values;
    for (auto& row : ListRows(list)) {
        values.push_back(row.at(column));
    }
    std::sort(values.begin(), values.end());
    values.erase(std::unique(values.begin(), values.end()), values.end());
    return values;
}

// A UTF-8 text as the program puts it in a query: Windows-1252, percent-encoded.
std::string Encoded(std::string_view utf8)
{
    const std::string bytes = Utf8ToCp1252(utf8).value_or(std::string(utf8));
    std::string encoded;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) && byte < 0x80) {
            encoded += c;
        } else if (c == ' ') {
            encoded += '+';
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", byte);
            encoded += hex;
        }
    }
    return encoded;
}

std::string NameSearch(std::string_view surname, std::string_view givenName, std::string_view place)
{
    return "/api/api.php?s=1&cognome=" + Encoded(surname) + "&nome=" + Encoded(givenName) + "&dove=" + Encoded(place);
}

std::string AddressSearch(std::string_view street, unsigned houseNumber, std::string_view place)
{
    return "/api/api.php?s=2&dove=" + Encoded(place) + "&indirizzo=" + Encoded(street) +
           "&nc=" + std::to_string(houseNumber);
}

// The first count characters of a UTF-8 text, whole characters only.
std::string Prefix(std::string_view text, std::size_t count)
{
    std::size_t end = 0;
    for (std::size_t taken = 0; end < text.size() && taken < count; ++taken) {
        do {
            ++end;
        } while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80);
    }
    return std::string(text.substr(0, end));
}

struct Town {
    std::string name;
    std::string province;
    std::string region;
    std::uint64_t population;
};

class MixMaker {
public:
    MixMaker()
        : m_surnames(Column(CognomiList())), m_givenNames(Column(NomiMaschiliList())),
          m_streetKinds(Column(TipiStradaList())), m_knownStreets(Column(VieNoteList()))
    {
        for (const std::string& name : Column(NomiFemminiliList())) {
            m_givenNames.push_back(name);
        }
        std::uint64_t total = 0;
        for (const auto& row : ListRows(ComuniList())) {
            m_towns.push_back({row.at(0), row.at(1), row.at(2), std::stoull(row.at(4))});
            total += m_towns.back().population;
            m_cumulative.push_back(total);
            m_regions.push_back(row.at(2));
            m_provinces.push_back(row.at(1));
        }
        for (auto* list : {&m_regions, &m_provinces}) {
            std::sort(list->begin(), list->end());
            list->erase(std::unique(list->begin(), list->end()), list->end());
        }
        std::vector<std::size_t> byPopulation(m_towns.size());
        std::iota(byPopulation.begin(), byPopulation.end(), 0);
        std::sort(byPopulation.begin(), byPopulation.end(),
                  [&](std::size_t a, std::size_t b) { return m_towns[a].population > m_towns[b].population; });
        for (std::size_t i = 0; i < 50; ++i) {
            m_biggest.push_back(m_towns[byPopulation[i]].name);
        }
    }

    std::string Typical()
    {
        const unsigned kind = static_cast<unsigned>(m_random.Below(100));
        if (kind < 5) {
            // Nothing matches: a surname no list holds.
            std::string surname = "Zq";
            for (int i = 0; i < 5; ++i) {
                surname += static_cast<char>('a' + m_random.Below(26));
            }
            return NameSearch(surname, "", TypicalPlace());
        }
        if (kind < 65) {
            const std::string& surname = Any(m_random, m_surnames);
            const std::string typed = m_random.Percent(60) ? surname : Prefix(surname, 2 + m_random.Below(4));
            const std::string givenName =
                m_random.Percent(25) ? Prefix(Any(m_random, m_givenNames), 3 + m_random.Below(8)) : "";
            return NameSearch(typed, givenName, TypicalPlace());
        }
        std::string street = m_random.Percent(50) ? Any(m_random, m_knownStreets) : Any(m_random, m_surnames);
        if (m_random.Percent(60)) {
            street = Any(m_random, m_streetKinds) + " " + street;
        }
        const unsigned houseNumber = m_random.Percent(40) ? 1 + static_cast<unsigned>(m_random.Below(60)) : 0;
        return AddressSearch(street, houseNumber, TownByPopulation());
    }

    std::string Heavy()
    {
        const std::string place = m_random.Percent(50) ? Any(m_random, m_regions) : Any(m_random, m_biggest);
        if (m_random.Percent(65)) {
            const std::string& surname = Any(m_random, m_surnames);
            return NameSearch(Prefix(surname, 1 + m_random.Below(3)), "", place);
        }
        const std::string& kind = Any(m_random, m_streetKinds);
        const std::string street = m_random.Percent(50) ? kind : Prefix(kind, 1 + m_random.Below(kind.size() - 1));
        const unsigned houseNumber = m_random.Percent(30) ? 1 + static_cast<unsigned>(m_random.Below(60)) : 0;
        return AddressSearch(street, houseNumber, place);
    }

private:
    std::string TypicalPlace()
    {
        const unsigned kind = static_cast<unsigned>(m_random.Below(100));
        return kind < 70 ? TownByPopulation() : kind < 85 ? Any(m_random, m_regions) : Any(m_random, m_provinces);
    }

    const std::string& TownByPopulation()
    {
        const std::uint64_t at = m_random.Next() % m_cumulative.back();
        return m_towns[static_cast<std::size_t>(std::upper_bound(m_cumulative.begin(), m_cumulative.end(), at) -
                                                m_cumulative.begin())]
            .name;
    }

    DemoRandom m_random {0x4D4958}; // "MIX"
    std::vector<std::string> m_surnames;
    std::vector<std::string> m_givenNames;
    std::vector<std::string> m_streetKinds;
    std::vector<std::string> m_knownStreets;
    std::vector<Town> m_towns;
    std::vector<std::uint64_t> m_cumulative;
    std::vector<std::string> m_regions;
    std::vector<std::string> m_provinces;
    std::vector<std::string> m_biggest;
};

} // namespace

int main(int argc, char** argv)
{
    const std::string_view kind = argc == 3 ? argv[1] : "";
    if (kind != "typical" && kind != "heavy") {
        std::cerr << "usage: search_mix typical|heavy COUNT\n";
        return 2;
    }
    const std::size_t count = std::stoul(argv[2]);
    MixMaker maker;
    std::unordered_set<std::string> written;
    // The heavy mix has fewer distinct searches than a large count: stop when new ones no longer come.
    for (std::size_t misses = 0; written.size() < count && misses < 100 * count;) {
        std::string target = kind == "typical" ? maker.Typical() : maker.Heavy();
        if (written.insert(target).second) {
            std::cout << target << '\n';
        } else {
            ++misses;
        }
    }
    return 0;
}
