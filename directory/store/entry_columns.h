#pragma once

// The columns that an entry is read back from, the same in the entries table
// of both stores and of the earlier SQLite layouts.
namespace rubricon::directory {

// A query that reads entries selects these first, in this order.
inline constexpr const char* kEntryReadColumns =
    "surname, given_name, street, house_number, cap, town, province, region, prefix, number, reverse_consent";

// Where each of kEntryReadColumns comes in a row.
enum EntryReadColumn : int {
    kSurnameColumn,
    kGivenNameColumn,
    kStreetColumn,
    kHouseNumberColumn,
    kCapColumn,
    kTownColumn,
    kProvinceColumn,
    kRegionColumn,
    kPrefixColumn,
    kNumberColumn,
    kReverseConsentColumn,
    // The first column that a query selects after the entry's own.
    kColumnAfterEntry
};

} // namespace rubricon::directory
