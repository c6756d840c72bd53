/*
 * Registers indirizzo with three values and a minimum of three, so an empty field must still be
 * given as an empty argument.
 */
#include "lookup/commands/indirizzo.h"

#include "lookup/commands/command_values.h"

namespace rubricon::lookup {

void AddIndirizzo(CLI::App& program, LookupRequest& request)
{
    AddCommand(program, request,
               {"indirizzo",
                Command::indirizzo,
                "ricerca per indirizzo, numero civico e localit\xC3\xA0",
                {"INDIRIZZO", "CIVICO", "LOCALITA"},
                3});
}

} // namespace rubricon::lookup
