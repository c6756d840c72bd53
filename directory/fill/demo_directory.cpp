/*
 * Fills a store with invented subscribers drawn from word lists. DemoMaker loads and shuffles the
 * lists once, then makes one entry per call: a town weighted by population, a person or a
 * business, a street of that town and a telephone number not yet used. The main generator starts
 * from a constant seed and is shared by the shuffles and the entries, so adding or reordering
 * draws changes what follows. A town's streets come from a generator of their own and are kept
 * after first use.
 */
#include "directory/fill/demo_directory.h"

#include "directory/fill/demo_lists.h"
#include "directory/fill/demo_random.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rubricon::directory {

namespace {

constexpr std::uint64_t kSeed = 0x52554252'49434F4E; // "RUBRICON"

using Random = DemoRandom;

// Takes the first column of a list; a row must have at least one value.
std::vector<std::string> Column(std::string_view list)
{
    std::vector<std::string> values;
    for (auto& row : ListRows(list)) {
        values.push_back(std::move(row.front()));
    }
    return values;
}

// A list in a shuffled order, drawn with a skew so that some names are
// common and many rare, as in a real directory.
class SkewedList {
public:
    SkewedList(std::vector<std::string> values, Random& random) : m_values(std::move(values))
    {
        // Shuffles from the back, swapping each position with one at or before it. This decides
        // which values Pick will make common, whatever order the list came in.
        for (std::size_t i = m_values.size(); i > 1; --i) {
            std::swap(m_values[i - 1], m_values[random.Below(i)]);
        }
    }
    const std::string& Pick(Random& random) const
    {
        // The power pulls the draw towards the front: a Unit() of 0.5 gives about 0.379, so index
        // 378 of 1000 instead of 500. The list must not be empty and Unit() must stay below 1 for
        // the index to be valid.
        return m_values[static_cast<std::size_t>(std::pow(random.Unit(), 1.4) * static_cast<double>(m_values.size()))];
    }
    // Draws without the skew, for lists where no value should dominate.
    const std::string& Any(Random& random) const { return m_values[random.Below(m_values.size())]; }

private:
    std::vector<std::string> m_values;
};

// The columns of comuni.tsv.
enum TownColumn : std::size_t {
    kTownName,
    kTownProvince,
    kTownRegion,
    // Every postal code of the town, separated by commas.
    kTownCaps,
    kTownPopulation,
    kTownAreaCode
};

struct Town {
    std::string name;
    std::string province;
    std::string region;
    std::vector<std::string> caps;
    std::uint64_t population = 0;
    std::string areaCode;
};

std::vector<Town> Towns()
{
    std::vector<Town> towns;
    for (const auto& row : ListRows(ComuniList())) {
        Town town {row[kTownName],    row[kTownProvince], row[kTownRegion], {}, std::stoull(row[kTownPopulation]),
                   row[kTownAreaCode]};
        const std::string& caps = row[kTownCaps];
        std::size_t from = 0;
        // For "00118,00119" the commas are taken at 5 and then at 11, the end of the text, which
        // makes from 12 and ends the loop. An empty column still gives one empty code, so caps is
        // never empty and Streets can always draw from it.
        while (from <= caps.size()) {
            const std::size_t comma = std::min(caps.find(',', from), caps.size());
            town.caps.push_back(caps.substr(from, comma - from));
            from = comma + 1;
        }
        towns.push_back(std::move(town));
    }
    return towns;
}

// The first lines of tipi_strada.tsv, in its order.
enum StreetKindLine : std::size_t { kPiazza, kStrada, kVia, kBorgo, kContrada };

const char* const kMobilePrefixes[] = {"320", "328", "329", "331", "333", "335", "338", "339",
                                       "340", "347", "348", "349", "366", "380", "389", "393"};
const char* const kCompanySuffixes[] = {"S.r.l.", "S.n.c.", "S.p.A.", "& C.", "e Figli", "S.a.s."};

class DemoMaker {
public:
    // The members are initialised in the order of their declaration, so m_random must stay
    // declared before the lists that are shuffled with it.
    DemoMaker()
        : m_random(kSeed), m_towns(Towns()), m_surnames(Column(CognomiList()), m_random),
          m_maleNames(Column(NomiMaschiliList()), m_random), m_femaleNames(Column(NomiFemminiliList()), m_random),
          m_streetKinds(Column(TipiStradaList())), m_knownStreets(Column(VieNoteList()), m_random),
          m_trades(Column(AttivitaList()), m_random)
    {
        std::uint64_t total = 0;
        for (const Town& town : m_towns) {
            total += town.population;
            // A running total per town, which PickTown searches; populations of 100 and 50 give
            // 100 and 150.
            m_cumulativePopulation.push_back(total);
        }
    }

    Entry Make()
    {
        const std::size_t townIndex = PickTown();
        const Town& town = m_towns[townIndex];
        Entry entry;
        // A business gets no given name and, below, no mobile number.
        const bool business = m_random.Percent(18);
        if (business) {
            entry.surname = BusinessName();
        } else {
            entry.surname = m_surnames.Pick(m_random);
            entry.givenName = m_random.Percent(50) ? m_maleNames.Pick(m_random) : m_femaleNames.Pick(m_random);
        }
        const std::vector<Street>& streets = Streets(townIndex);
        // Skewed like Pick, so a town has busy streets and quiet ones: a Unit() of 0.25 gives
        // 0.125, index 5 of 40.
        const Street& street =
            streets[static_cast<std::size_t>(std::pow(m_random.Unit(), 1.5) * static_cast<double>(streets.size()))];
        entry.street = street.name;
        entry.houseNumber = HouseNumber();
        // The postal code belongs to the street, so neighbours never disagree on it.
        entry.cap = street.cap;
        entry.town = town.name;
        entry.province = town.province;
        entry.region = town.region;
        // Draws prefix and number again until the pair joined together is new. Put replaces an
        // entry with the same number, so a repeat would leave fewer entries than asked for.
        do {
            if (!business && m_random.Percent(35)) {
                entry.prefix = kMobilePrefixes[m_random.Below(std::size(kMobilePrefixes))];
                entry.number = Digits(7);
            } else {
                entry.prefix = town.areaCode;
                // An area code of 2 to 4 digits gives 10 digits in all: 8 after "06", 6 after a
                // four-digit code.
                entry.number = Digits(std::max<std::size_t>(6, 10 - town.areaCode.size()));
            }
        } while (!m_phones.insert(entry.prefix + entry.number).second);
        entry.reverseConsent = m_random.Percent(75);
        return entry;
    }

private:
    std::size_t PickTown()
    {
        // Needs at least one town and a total above zero. With totals 100 and 150, a draw of 99
        // finds the first town and 100 the second; a town without population is never chosen.
        const std::uint64_t at = m_random.Next() % m_cumulativePopulation.back();
        return static_cast<std::size_t>(
            std::upper_bound(m_cumulativePopulation.begin(), m_cumulativePopulation.end(), at) -
            m_cumulativePopulation.begin());
    }

    std::string BusinessName()
    {
        const unsigned pattern = static_cast<unsigned>(m_random.Below(100));
        if (pattern < 40) {
            return m_trades.Any(m_random) + " " + m_surnames.Pick(m_random);
        }
        if (pattern < 70) {
            return m_trades.Any(m_random) + " " + m_femaleNames.Pick(m_random);
        }
        return m_surnames.Pick(m_random) + " " + kCompanySuffixes[m_random.Below(std::size(kCompanySuffixes))];
    }

    struct Street {
        std::string name;
        std::string cap;
    };

    // A town's streets are fixed by the town alone, so many entries share a street.
    const std::vector<Street>& Streets(std::size_t townIndex)
    {
        // The insertion doubles as the lookup. References to elements of an unordered_map survive
        // later insertions, so the returned vector stays valid while other towns are added.
        auto [found, added] = m_streets.try_emplace(townIndex);
        if (!added) {
            return found->second;
        }
        // A separate generator, seeded from the town's index, makes the streets independent of
        // when the town is first picked and takes no draws from m_random.
        Random random(kSeed ^ (townIndex * 0x9E3779B97F4A7C15ULL));
        // One street per 1500 inhabitants, within limits: 30000 people give 20 streets, 3000 give
        // 4 instead of 2, and a million gives 400.
        const std::size_t count = std::clamp<std::size_t>(m_towns[townIndex].population / 1500, 4, 400);
        std::unordered_set<std::string> seen;
        while (found->second.size() < count) {
            const unsigned kind = static_cast<unsigned>(random.Below(100));
            // Via most often, then Piazza.
            const std::string& prefix = kind < 72   ? m_streetKinds[kVia]
                                        : kind < 84 ? m_streetKinds[kPiazza]
                                        : kind < 91 ? m_streetKinds[kStrada]
                                        : kind < 95 ? m_streetKinds[kBorgo]
                                                    : m_streetKinds[kContrada];
            const unsigned name = static_cast<unsigned>(random.Below(100));
            std::string street = prefix + " ";
            if (name < 40) {
                street += m_knownStreets.Any(random);
            } else if (name < 70) {
                street += (random.Percent(80) ? m_maleNames.Pick(random) : m_femaleNames.Pick(random)) + " " +
                          m_surnames.Pick(random);
            } else {
                street += m_surnames.Pick(random);
            }
            // Only a new name becomes a street, so one name cannot carry two postal codes in a
            // town.
            if (seen.insert(street).second) {
                const std::vector<std::string>& caps = m_towns[townIndex].caps;
                found->second.push_back({street, caps[random.Below(caps.size())]});
            } else if (seen.size() > count * 4) {
                break;
            }
        }
        return found->second;
    }

    std::string HouseNumber()
    {
        // The inner draw picks the range first: seven in ten numbers stay within 60, the others
        // reach up to 250.
        std::string number = std::to_string(1 + m_random.Below(m_random.Percent(70) ? 60 : 250));
        if (m_random.Percent(6)) {
            const char* const extras[] = {"/A", "/B", "/C", " bis"};
            number += extras[m_random.Below(std::size(extras))];
        }
        return number;
    }

    std::string Digits(std::size_t count)
    {
        // The first digit is 2 to 9, so a number never starts with 0 or 1. At least one digit is
        // returned, even for a count of 0.
        std::string digits(1, static_cast<char>('2' + m_random.Below(8)));
        while (digits.size() < count) {
            digits += static_cast<char>('0' + m_random.Below(10));
        }
        return digits;
    }

    Random m_random;
    std::vector<Town> m_towns;
    std::vector<std::uint64_t> m_cumulativePopulation;
    SkewedList m_surnames;
    SkewedList m_maleNames;
    SkewedList m_femaleNames;
    // Left in file order, unlike the other lists, because StreetKindLine indexes it; shuffling it
    // would mix up the shares set in Streets.
    std::vector<std::string> m_streetKinds;
    SkewedList m_knownStreets;
    SkewedList m_trades;
    std::unordered_map<std::size_t, std::vector<Street>> m_streets;
    std::unordered_set<std::string> m_phones;
};

} // namespace

void GenerateDemo(DirectoryStore& store, std::size_t count)
{
    // Made before the batch is opened, so a list that cannot be read fails before any write
    // begins.
    DemoMaker maker;
    const std::unique_ptr<WriteBatch> batch = store.BeginWrites();
    for (std::size_t i = 0; i < count; ++i) {
        store.Put(maker.Make());
    }
    // Marked inside the same batch, so the entries and the mark are committed together; this
    // happens for a count of 0 too.
    store.MarkAsDemo();
    batch->Commit();
}

} // namespace rubricon::directory
