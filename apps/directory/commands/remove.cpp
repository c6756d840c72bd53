/*
 * Registers remove and overwrite, two commands that end in the same wait. Remove deletes an entry
 * and, if its old text is still in the file, goes on to FinishOverwrites; Overwrite goes there
 * directly, to complete what an earlier removal left pending. The outcome travels through status,
 * which the callbacks set and RunCommandLine returns after parsing; failures are thrown instead.
 */
#include "directory_cli/commands/remove.h"

#include "command_line/usage_complaint.h"
#include "command_line/usage_error.h"
#include "directory/store/open_store.h"
#include "directory_cli/command_line.h"
#include "directory_cli/commands/database.h"
#include "engine/text/errors.h"

#include <cctype>
#include <chrono>
#include <memory>

namespace rubricon::directory {

namespace {

// How long remove and overwrite wait, unless told, for the reads that keep a copy in the file.
constexpr unsigned kDefaultWaitSeconds = 30;
// A day: longer than any backup of a national directory takes.
constexpr unsigned kLongestWaitSeconds = 86400;

struct OverwriteOptions {
    std::string db = DefaultDatabasePath();
    unsigned wait = kDefaultWaitSeconds;
};

// Derives from OverwriteOptions so that Remove can hand its own options to FinishOverwrites.
struct RemoveOptions : OverwriteOptions {
    std::string number;
};

// What a number holds besides digits, blanks and the marks people write numbers with.
std::string ForeignCharacters(const std::string& number)
{
    std::string foreign;
    for (const char c : number) {
        // isdigit is undefined for negative values, which bytes of accented letters are where char
        // is signed, hence the cast. Such a letter is collected byte by byte, in order, so it
        // reads correctly in the message: "06 1234 abc" gives "abc".
        if (!std::isdigit(static_cast<unsigned char>(c)) &&
            std::string_view(" \t.-/()+").find(c) == std::string::npos) {
            foreign += c;
        }
    }
    return foreign;
}

// Gives "surname givenName, town (province)"; an entry without a given name, such as a business,
// gets no stray space before the comma.
std::string Whose(const Entry& entry)
{
    const std::string name = entry.givenName.empty() ? entry.surname : entry.surname + " " + entry.givenName;
    return name + ", " + entry.town + " (" + entry.province + ")";
}

// Both ends of the range are accepted: 0 puts the deadline at the present moment, 86400 a day
// ahead. The help text spells out 30, so it has to change together with kDefaultWaitSeconds.
void AddWaitOption(CLI::App& command, unsigned& wait)
{
    command
        .add_option("--wait", wait,
                    "quanti secondi aspettare, al pi\xC3\xB9, le letture ancora aperte sul file\n"
                    "(predefinito 30)")
        ->type_name("SECONDI")
        ->check(Refusing(CLI::Range(0u, kLongestWaitSeconds), [](const std::string& value) {
            return "--wait vuole un numero intero di secondi da 0 a " + std::to_string(kLongestWaitSeconds) + ": " +
                   value;
        }));
}

// Waits for the reads that keep the file's copy; says what came of it.
int FinishOverwrites(DirectoryStore& store, const OverwriteOptions& options, std::ostream& out)
{
    // Flushed because the next call may block for the whole wait, and the user should know why
    // nothing moves.
    out << "Attendo al pi\xC3\xB9 " << options.wait << " secondi che finiscano le letture ancora aperte sul file...\n"
        << std::flush;
    // The steady clock keeps the deadline in place if the system time is changed during the wait.
    if (store.FinishOverwrites(std::chrono::steady_clock::now() + std::chrono::seconds(options.wait))) {
        out << "Il testo cancellato \xC3\xA8 sovrascritto anche nel file.\n";
        return kErasedAndOverwritten;
    }
    // This is not a failure: the entry is already gone from the searches, and the status 3 reports
    // just the text left in the file.
    out << "Il testo cancellato \xC3\xA8 ancora nel file: una lettura aperta (per esempio una copia di sicurezza) "
           "lo trattiene. Lo sovrascrive la prossima scrittura, oppure, finita la lettura:\n"
           "  rubricon-directory overwrite --db "
        << options.db << "\n";
    return kOverwritePending;
}

// The number is checked before the database is touched, so a malformed one ends as a usage error
// with status 2, while a missing database or an unknown number ends with status 1.
int Remove(const RemoveOptions& options, std::ostream& out)
{
    const std::string& number = options.number;
    // This needs its own test: "()" holds no foreign characters, yet no digits either.
    if (PhoneDigits(number).empty()) {
        throw UsageError("il numero non contiene cifre: " + number);
    }
    // "06 1234 abc" must not erase whoever has 061234.
    if (const std::string foreign = ForeignCharacters(number); !foreign.empty()) {
        throw UsageError("il numero contiene caratteri che non sono cifre: " + foreign + " (in " + number + ")");
    }
    RefuseMissingDatabase(options.db);
    const std::unique_ptr<DirectoryStore> store = OpenStore(options.db, StoreMode::write);
    const std::optional<Removal> removal = store->Remove(number);
    if (!removal) {
        throw Error("nessuna voce con il numero " + number + " (cifre cercate: " + PhoneDigits(number) +
                    "): nulla \xC3\xA8 stato cancellato");
    }
    // Written before any wait, and flushed by FinishOverwrites, so whoever interrupts the wait has
    // already been told which entry was deleted.
    out << "Voce con il numero " << number << " cancellata: " << Whose(removal->entry)
        << ". Nessuna ricerca la trova pi\xC3\xB9.\n";
    if (!removal->overwritePending) {
        return kErasedAndOverwritten;
    }
    return FinishOverwrites(*store, options, out);
}

int Overwrite(const OverwriteOptions& options, std::ostream& out)
{
    // Answers without connecting to the server, and counts as done.
    if (IsPostgresLocation(options.db)) {
        out << "Su PostgreSQL lo spazio delle voci cancellate lo riusa il VACUUM del server: nulla da fare qui.\n";
        return kErasedAndOverwritten;
    }
    RefuseMissingDatabase(options.db);
    // The temporary store lives until the whole expression ends, so it stays open throughout the
    // wait.
    return FinishOverwrites(*OpenStore(options.db, StoreMode::write), options, out);
}

} // namespace

void AddRemove(CLI::App& program, const std::vector<std::string>& args, std::ostream& out, int& status)
{
    const auto options = std::make_shared<RemoveOptions>();
    CLI::App* remove = program.add_subcommand("remove", "cancella la voce con quel numero");
    // The empty type name keeps CLI11 from printing a type beside NUMERO in the help.
    remove->add_option("NUMERO", options->number, "il numero da cancellare")->required()->type_name("");
    AddDatabaseOption(*remove, options->db);
    AddWaitOption(*remove, options->wait);
    remove->footer(
        "Cancella la voce subito da ogni ricerca e dice di chi era. Il numero si scrive in qualunque\n"
        "forma (06 1234567, 06-123.45.67, 06/1234567, +39 06 1234567, 0039 06 1234567), senza lettere.\n"
        "Il testo della voce \xC3\xA8 sovrascritto anche nel file appena nessuna lettura lo trattiene.\n"
        "Stato d'uscita: 0 cancellata e sovrascritta, 3 cancellata con la sovrascrittura in sospeso,\n"
        "1 nulla cancellato.");
    remove->callback([options, remove, &args, &out, &status] {
        RefuseRootWithoutDatabase(*remove, args);
        // Assigned only when Remove returns; if it throws, RunCommandLine takes the exit status
        // from its handlers.
        status = Remove(*options, out);
    });
}

void AddOverwrite(CLI::App& program, const std::vector<std::string>& args, std::ostream& out, int& status)
{
    const auto options = std::make_shared<OverwriteOptions>();
    CLI::App* overwrite =
        program.add_subcommand("overwrite", "sovrascrive nel file le voci cancellate che una lettura tratteneva");
    AddDatabaseOption(*overwrite, options->db);
    AddWaitOption(*overwrite, options->wait);
    overwrite->footer("Stato d'uscita: 0 sovrascritte, 3 ancora in sospeso, 1 errore.");
    // The root check comes first here too, before Overwrite looks for the default database in
    // root's own folder.
    overwrite->callback([options, overwrite, &args, &out, &status] {
        RefuseRootWithoutDatabase(*overwrite, args);
        status = Overwrite(*options, out);
    });
}

} // namespace rubricon::directory
