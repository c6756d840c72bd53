/*
 * Turns CSV text into directory entries, all or nothing. ImportCsv reads the stream line by line:
 * the header fixes the separator, then a data line is split, checked field by field, compared with
 * the numbers already seen in the file, and made into an Entry for the store. Problems are
 * gathered as Italian messages instead of stopping at the first, so one run shows the user many of
 * them. The write batch is opened before the first line is read and committed only when no problem
 * was found.
 */
#include "directory/fill/csv_import.h"

#include "directory/store/directory_store.h"
#include "directory/store/reverse_page_characters.h"
#include "directory/store/sqlite_db.h"
#include "engine/text/cp1252.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>

namespace rubricon::directory {

namespace {

// The columns of an import line, in the order of kCsvHeader.
enum Column : std::size_t {
    kSurname,
    kGivenName,
    kStreet,
    kHouseNumber,
    kCap,
    kTown,
    kProvince,
    kRegion,
    kPrefix,
    kNumber,
    kConsent,
    // Stands last so that its value is the number of columns; the field count check and the name
    // table both depend on it.
    kColumns
};
// Used only for messages, while the header itself is compared with kCsvHeader, so a changed column
// has to be changed in the enum, here and there alike.
constexpr std::array<const char*, kColumns> kColumnNames {"cognome",  "nome",   "indirizzo",       "civico",
                                                          "cap",      "comune", "provincia",       "regione",
                                                          "prefisso", "numero", "consenso_inversa"};
// Measured on the Windows-1252 form, where a character is one byte: a hundred "è" pass although
// they take 200 bytes in UTF-8.
constexpr std::size_t kMaxFieldChars = 100;
constexpr std::size_t kMaxReportedErrors = 20;

// Strips spaces and tabs at both ends and leaves inner ones. For "  Via Roma " first is 2 and the
// last kept position 9, so 8 characters are copied.
std::string Trim(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// Splits one line at separator; nullopt when a quoted field is not closed on it.
std::optional<std::vector<std::string>> SplitLine(std::string_view line, char separator)
{
    // Starting with one field means that n separators give n + 1 fields, empty ones included.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // Has to be tested before the closing quote: inside quotes, "" is one literal quote,
            // so "Bar ""Roma""" becomes Bar "Roma".
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back() += c;
            }
        } else if (c == '"') {
            // A quote opens a quoted stretch wherever it stands, not just at the start of a field;
            // separators inside it are ordinary text.
            quoted = true;
        } else if (c == separator) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    if (quoted) {
        return std::nullopt;
    }
    for (std::string& field : fields) {
        // Runs after the split, so blanks just inside the quotes go too.
        field = Trim(field);
    }
    return fields;
}

// Works on text, never on a parsed number, so leading zeros as in "00118" count as digits and
// survive. The cast matters: isdigit is undefined for negative char values.
bool AllDigits(const std::string& text, std::size_t fewest, std::size_t most)
{
    return text.size() >= fewest && text.size() <= most &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// Goes byte by byte, so it is meant for ASCII letters.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
    return text;
}

// An unknown or empty answer gives nullopt, distinct from a refusal, so that CheckFields can
// reject the line instead of assuming no consent.
std::optional<bool> Consent(const std::string& text)
{
    const std::string value = Lower(text);
    if (value == "si" || value == "s\xC3\xAC" || value == "1") {
        return true;
    }
    if (value == "no" || value == "0") {
        return false;
    }
    return std::nullopt;
}

// A problem of one field; column counts from 1, and 0 stands for the whole line.
struct FieldProblem {
    std::size_t column;
    std::string text;
};

// A C1 control character (U+0080 to U+009F) in UTF-8; the conversion to Windows-1252 passes
// some of them through as the bytes of its unused positions.
bool HasC1Control(const std::string& utf8)
{
    // Writing the bound as i + 1 < size keeps empty text from wrapping around. The pair C2 85 is
    // caught, while C2 A0, the no-break space, is not.
    for (std::size_t i = 0; i + 1 < utf8.size(); ++i) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const auto next = static_cast<unsigned char>(utf8[i + 1]);
        if (lead == 0xC2 && next >= 0x80 && next <= 0x9F) {
            return true;
        }
    }
    return false;
}

// The characters of a field that the reverse-lookup page cannot give back to the
// program's reader as they are; the page's tests hold the rule to what the page does.
std::string PageCannotCarry(std::size_t column, const std::string& field)
{
    const bool street = column == kStreet || column == kHouseNumber;
    return street ? ReversePageStreetCannotCarry(field) : ReversePageCannotCarry(field);
}

// Takes one byte as one character and separates them with blanks: the two characters <& come out
// as "<" "&".
std::string Quoted(const std::string& characters)
{
    std::string quoted;
    for (const char c : characters) {
        quoted += std::string(quoted.empty() ? "" : " ") + "\"" + c + "\"";
    }
    return quoted;
}

// Every problem of one data line; empty when the line is good.
std::vector<FieldProblem> CheckFields(const std::vector<std::string>& fields)
{
    // Returns at once because everything below indexes fields up to kColumns - 1.
    if (fields.size() != kColumns) {
        return {{0, "attese " + std::to_string(kColumns) + " colonne, trovate " + std::to_string(fields.size())}};
    }
    std::vector<FieldProblem> problems;
    const auto problem = [&](std::size_t column, std::string text) {
        // Columns count from 0 in the enum and from 1 in messages, which leaves 0 free for the
        // whole line.
        problems.push_back({column + 1, std::move(text)});
    };
    for (std::size_t column = 0; column < kColumns; ++column) {
        const std::string& field = fields[column];
        const std::string name = kColumnNames[column];
        if (HasC1Control(field)) {
            problem(column, "il campo " + name + " contiene un carattere non ammesso (~ o di controllo)");
            // Without a usable conversion the length and character checks have nothing to work on,
            // so this column is done.
            continue;
        }
        const std::optional<std::string> cp1252 = Utf8ToCp1252(field);
        if (!cp1252) {
            problem(column, "il campo " + name + " non \xC3\xA8 UTF-8 valido o ha caratteri che Windows-1252 non ha");
            continue;
        }
        if (cp1252->size() > kMaxFieldChars) {
            problem(column, "il campo " + name + " supera " + std::to_string(kMaxFieldChars) + " caratteri");
        }
        // "~" would split a record of the reply; control characters would break its line.
        if (std::any_of(cp1252->begin(), cp1252->end(),
                        [](char c) { return c == '~' || static_cast<unsigned char>(c) < 32 || c == 127; })) {
            problem(column, "il campo " + name + " contiene un carattere non ammesso (~ o di controllo)");
        } else if (const std::string lost = PageCannotCarry(column, field); !lost.empty()) {
            problem(column, "il campo " + name + " contiene " + Quoted(lost) +
                                ", che la ricerca inversa non restituirebbe com'\xC3\xA8");
        }
    }
    // The given name and the house number may stay empty. These checks run after the loop over the
    // columns, so an empty town (column 6) can be added after a bad character in the consent
    // (column 11); the sort at the end puts them right.
    for (const Column required : {kSurname, kStreet, kTown, kRegion}) {
        if (fields[required].empty()) {
            problem(required, std::string("il campo ") + kColumnNames[required] + " \xC3\xA8 vuoto");
        }
    }
    if (!AllDigits(fields[kCap], 5, 5)) {
        problem(kCap, "il CAP deve essere di 5 cifre");
    }
    // The size is in bytes, so the letters are tested one by one as well.
    const std::string& province = fields[kProvince];
    if (province.size() != 2 || !std::isalpha(static_cast<unsigned char>(province[0])) ||
        !std::isalpha(static_cast<unsigned char>(province[1]))) {
        problem(kProvince, "la provincia deve essere una sigla di 2 lettere");
    }
    if (!AllDigits(fields[kPrefix], 2, 4)) {
        problem(kPrefix, "il prefisso deve essere di 2-4 cifre");
    }
    if (!AllDigits(fields[kNumber], 4, 8)) {
        problem(kNumber, "il numero deve essere di 4-8 cifre");
    }
    if (!Consent(fields[kConsent])) {
        problem(kConsent, "consenso_inversa deve essere si o no");
    }
    // Listed in the order of the columns, as one reads the line.
    std::stable_sort(problems.begin(), problems.end(),
                     [](const FieldProblem& a, const FieldProblem& b) { return a.column < b.column; });
    return problems;
}

// The separator of the file, from its header: a spreadsheet set to Italian saves with semicolons.
char HeaderSeparator(const std::string& header)
{
    // A semicolon is chosen only when the header has no comma at all. A header mixing both keeps
    // its semicolons after the replacement in ImportCsv and so fails the comparison there.
    return header.find(';') != std::string::npos && header.find(',') == std::string::npos ? ';' : ',';
}

// Call only with fields for which CheckFields found nothing: it indexes all columns and
// dereferences the consent without a test.
Entry MakeEntry(const std::vector<std::string>& fields)
{
    // CheckFields accepts either case, so "rm" is stored as "RM".
    std::string province = fields[kProvince];
    std::transform(province.begin(), province.end(), province.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return Entry {fields[kSurname],
                  fields[kGivenName],
                  fields[kStreet],
                  fields[kHouseNumber],
                  fields[kCap],
                  fields[kTown],
                  province,
                  fields[kRegion],
                  fields[kPrefix],
                  fields[kNumber],
                  *Consent(fields[kConsent])};
}

} // namespace

// Reads to the end even after a problem, except when the header is wrong. Both ImportError exits
// leave before the commit.
ImportSummary ImportCsv(std::istream& input, DirectoryStore& store)
{
    std::vector<std::string> problems;
    // Counts all problems, while the vector stops at kMaxReportedErrors, so a file with thousands
    // of bad lines does not fill memory with messages.
    std::size_t problemCount = 0;
    auto report = [&](std::size_t line, const std::string& problem, std::size_t column = 0) {
        if (++problemCount <= kMaxReportedErrors) {
            problems.push_back("riga " + std::to_string(line) +
                               (column == 0 ? std::string() : ", colonna " + std::to_string(column)) + ": " + problem);
        }
    };
    // As a number repeated within the file is an error, replaced counts entries that were in the
    // store before this import.
    ImportSummary summary;
    const std::unique_ptr<WriteBatch> batch = store.BeginWrites();
    // The numbers seen so far, kept in a private temporary SQLite file so that a national file fits in memory.
    SqliteDb seen("", SqliteDb::Mode::create);
    seen.Execute("CREATE TABLE import_lines(phone TEXT PRIMARY KEY, line INTEGER NOT NULL)");
    // Both statements are prepared once and reset for each line.
    Statement earlierLine(seen, "SELECT line FROM import_lines WHERE phone = ?1");
    Statement recordLine(seen, "INSERT INTO import_lines(phone, line) VALUES(?1, ?2)");
    std::string line;
    std::size_t lineNumber = 0;
    bool headerSeen = false;
    char separator = ',';
    while (std::getline(input, line)) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // The byte order mark some programs write first would otherwise make the header comparison
        // fail.
        if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) {
            line.erase(0, 3);
        }
        if (!headerSeen) {
            // Case and spaces are forgiven: "Cognome; Nome; ..." is accepted. The separator must
            // be found before it is replaced by commas for the comparison.
            std::string header = Lower(line);
            header.erase(std::remove(header.begin(), header.end(), ' '), header.end());
            separator = HeaderSeparator(header);
            std::replace(header.begin(), header.end(), separator, ',');
            if (header != kCsvHeader) {
                report(lineNumber, std::string("la prima riga deve essere l'intestazione ") + kCsvHeader +
                                       " (separata da virgole o da punti e virgola)");
                // Without a known header neither separator nor columns can be relied on, so
                // checking further lines would only produce noise.
                break;
            }
            headerSeen = true;
            continue;
        }
        // Blank lines are skipped but counted, so reported numbers match what an editor shows.
        if (Trim(line).empty()) {
            continue;
        }
        const std::optional<std::vector<std::string>> fields = SplitLine(line, separator);
        if (!fields) {
            report(lineNumber, "virgolette non chiuse");
            continue;
        }
        if (const std::vector<FieldProblem> lineProblems = CheckFields(*fields); !lineProblems.empty()) {
            for (const FieldProblem& problem : lineProblems) {
                report(lineNumber, problem.text, problem.column);
            }
            continue;
        }
        const std::string& prefix = (*fields)[kPrefix];
        const std::string& number = (*fields)[kNumber];
        // The digits are joined without a separator, so 02 1234567 and 021 234567 are the same
        // number here.
        const std::string phone = prefix + number;
        // SQLite refuses new bindings on a statement that has been stepped and not reset.
        earlierLine.Reset();
        if (earlierLine.Bind(1, phone).Step()) {
            report(lineNumber,
                   "il numero " + prefix + " " + number + " compare gi\xC3\xA0 alla riga " +
                       std::to_string(earlierLine.Integer(0)),
                   kNumber + 1);
            continue;
        }
        recordLine.Reset();
        // Recorded even after an earlier problem, so later duplicates are still found. Only a
        // first occurrence gets here, so a third copy is reported against the first line too.
        recordLine.Bind(1, phone).Bind(2, static_cast<std::int64_t>(lineNumber)).Step();
        // After the first problem nothing will be kept: only look for more problems.
        if (problemCount == 0) {
            (store.Put(MakeEntry(*fields)) ? summary.replaced : summary.added)++;
        }
    }
    // Tells a failed read from the normal end of the file. The failing line was never counted,
    // hence the + 1, and this error takes precedence over problems already gathered.
    if (input.bad()) {
        throw ImportError("errore di lettura alla riga " + std::to_string(lineNumber + 1));
    }
    // A rejected header also leaves headerSeen false; the second condition keeps that case from
    // being reported as an empty file.
    if (!headerSeen && problemCount == 0) {
        report(1, std::string("il file \xC3\xA8 vuoto: serve almeno l'intestazione ") + kCsvHeader);
    }
    if (problemCount > 0) {
        std::string message;
        for (const std::string& problem : problems) {
            message += problem + "\n";
        }
        // With 25 problems, 20 are listed and this line announces the other 5.
        if (problemCount > problems.size()) {
            message += "... e altri " + std::to_string(problemCount - problems.size()) + " errori\n";
        }
        message += "Nessuna voce importata.";
        throw ImportError(message);
    }
    // Also reached by a file with just a header, which gives a summary of zeros.
    batch->Commit();
    return summary;
}

} // namespace rubricon::directory
