/*
 * Registers numero, which takes a prefix and a number or a whole number alone, and catches a
 * number that the shell split at its blanks. RefuseNumberInPieces runs as AddCommand's firstCheck,
 * ahead of the count. LooksLikeNumber also serves the parser when the command is missing.
 */
#include "lookup/commands/numero.h"

#include "command_line/usage_error.h"
#include "lookup/commands/command_values.h"

namespace rubricon::lookup {

bool LooksLikeNumber(const std::string& text)
{
    // At least one digit is required, so an empty text or a lone "-" is no number.
    return text.find_first_of("0123456789") != std::string::npos &&
           text.find_first_not_of("0123456789+-./() ") == std::string::npos;
}

namespace {

// "numero +39 02 48067070" without quotes arrives as several values.
void RefuseNumberInPieces(const std::vector<std::string>& values)
{
    if (values.size() < 2) {
        return;
    }
    std::string joined;
    for (const auto& value : values) {
        if (!LooksLikeNumber(value)) {
            // One piece that is no number leaves the complaint, if any, to the count check.
            return;
        }
        joined += (joined.empty() ? "" : " ") + value;
    }
    // Two pieces are a prefix and a number, unless the first is a country code.
    if (values.size() > 2 || values.front().starts_with('+') || values.front().starts_with("00")) {
        // "+39 02" is refused though two values are allowed, while "06 56945634" passes as
        // PREFISSO and NUMERO.
        throw UsageError("Un numero con spazi va tra virgolette: rubricon-lookup numero \"" +
                         ToWindows1252(joined, "Il numero") + "\"");
    }
}

} // namespace

void AddNumero(CLI::App& program, LookupRequest& request)
{
    AddCommand(program, request,
               {"numero",
                Command::numero,
                "ricerca del nominativo dal numero di telefono; da solo, NUMERO \xC3\xA8 un numero\n"
                "intero, come 06 1234 5678, +39 06 12345678 o 3471234567",
                {"PREFISSO", "NUMERO"},
                1},
               RefuseNumberInPieces);
}

} // namespace rubricon::lookup
