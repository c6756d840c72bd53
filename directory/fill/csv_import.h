#pragma once

#include "directory/store/directory_store.h"
#include "engine/text/errors.h"

#include <cstddef>
#include <istream>
#include <string>

namespace rubricon::directory {

// The header line an import file must start with, in this column order.
inline constexpr const char* kCsvHeader =
    "cognome,nome,indirizzo,civico,cap,comune,provincia,regione,prefisso,numero,consenso_inversa";

// The problems of an import file, one "riga N, colonna C: ..." line each (the column left out
// when the problem is the whole line), or the line at which reading the file failed.
class ImportError : public Error {
public:
    using Error::Error;
};

struct ImportSummary {
    std::size_t added = 0;
    std::size_t replaced = 0;
};

// Reads a UTF-8 CSV file, separated by commas or by semicolons as its header is, and stores its
// entries in one transaction. When any line is wrong it stores nothing and throws ImportError listing
// the first 20 problems in the order of the lines, and how many more there are.
ImportSummary ImportCsv(std::istream& input, DirectoryStore& store);

} // namespace rubricon::directory
