#pragma once

#include <cstdint>
#include <string>

// The three request URLs, built from the fields exactly as typed; each host
// is a setting, host[:port] or https://host[:port] (see ServiceAddress).
namespace rubricon {

// A directory-service value: blanks become "+", apostrophes go, then the
// ends are trimmed; "%", "&" and "#" are percent-encoded so that no typed
// text can add a key to the query or cut it short.
std::string DirectoryValue(const std::string& typed);

// The host's address, "/it/italy/Inverse.aspx?qPhone=", prefix, "+", number, both trimmed only.
std::string ReverseLookupUrl(const std::string& host, const std::string& prefix, const std::string& number);

// The search by surname, name and place (s=1).
std::string NameSearchUrl(const std::string& host, const std::string& surname, const std::string& name,
                          const std::string& place);

// The search by street, house number and place (s=2); the number is already converted.
std::string AddressSearchUrl(const std::string& host, const std::string& place, const std::string& street,
                             std::int32_t houseNumber);

} // namespace rubricon
