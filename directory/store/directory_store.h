#pragma once

#include "directory/store/store_error.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rubricon::directory {

// One subscriber's entry; all texts UTF-8.
struct Entry {
    std::string surname; // or the business name
    std::string givenName;
    std::string street;
    std::string houseNumber;
    std::string cap;
    std::string town;
    std::string province; // two-letter code
    std::string region;
    std::string prefix;
    std::string number;
    bool reverseConsent = false;
};

// Typed texts, UTF-8. A place is a town, a region or a province code.
struct NameQuery {
    std::string surname;
    std::string givenName;
    std::string place;
};

struct AddressQuery {
    std::string place;
    std::string street;
    // 0 matches every house number of the street.
    std::int64_t houseNumber = 0;
};

struct SearchResult {
    std::vector<Entry> entries;
    // More entries matched than the limit let through.
    bool cut = false;
};

// The national digits of a telephone number as typed, whatever its separators and whether it
// carries Italy's country code: "06 1234567", "+39 (06) 123.45.67" and "0039 06-1234567" give "061234567".
std::string PhoneDigits(std::string_view text);

// Writes made while a batch is open become visible together at Commit, or not at all.
// What a removal came to: whose entry it was, and whether its text is gone
// from the database's files too or only, so far, from every search.
struct Removal {
    Entry entry;
    bool overwritePending = false;
};

class WriteBatch {
public:
    virtual ~WriteBatch() = default;
    virtual void Commit() = 0;
};

// The directory: entries and the words they are found by. Every store gives
// the same answers for the same entries; failures are StoreError.
class DirectoryStore {
public:
    virtual ~DirectoryStore() = default;

    virtual SearchResult FindByName(const NameQuery& query, std::size_t limit) = 0;
    virtual SearchResult FindByAddress(const AddressQuery& query, std::size_t limit) = 0;
    // Only entries whose subscriber agreed to be found by number.
    virtual std::optional<Entry> FindConsentingByPhone(std::string_view phoneText) = 0;

    // Adds entry, replacing any entry with the same number; returns true when it replaced one.
    virtual bool Put(const Entry& entry) = 0;
    // Deletes the entry with that number, its index words included; nothing
    // when there is none. Every search misses it from the commit on; the copy
    // of its text in the file may outlive the commit while an older read goes
    // on, and is overwritten at once when none does (else overwritePending).
    virtual std::optional<Removal> Remove(std::string_view phoneText) = 0;
    // Overwrites what earlier removals left in the file, waiting for the reads
    // that hold it until `until`; false when one still held it then.
    virtual bool FinishOverwrites(std::chrono::steady_clock::time_point until) = 0;
    virtual std::int64_t Count() = 0;
    // Says, for good, that the entries are invented ones, so that the public pages warn of it;
    // inside a batch, the mark comes with the batch's entries or not at all.
    virtual void MarkAsDemo() = 0;
    virtual bool IsDemo() = 0;
    // Puts until the batch commits are one change; at most one batch is open at a time.
    virtual std::unique_ptr<WriteBatch> BeginWrites() = 0;

    // From here on this store only reads: any statement that would write
    // fails, whatever a bug elsewhere may ask of it.
    virtual void RefuseWrites() = 0;
};

enum class StoreMode {
    read, // the directory must exist; the server may be a read-only replica
    write, // the directory must exist, on a server that takes writes
    create, // made (with its tables) when missing, on a server that takes writes
};

} // namespace rubricon::directory
