/*
 * Registers numeri without values, as its numbers come from standard input; one typed after the
 * command is refused.
 */
#include "lookup/commands/numeri.h"

#include "lookup/commands/command_values.h"

namespace rubricon::lookup {

void AddNumeri(CLI::App& program, LookupRequest& request)
{
    AddCommand(
        program, request,
        {"numeri", Command::numeri, "un numero intero per riga dallo standard input, un risultato per riga", {}, 0});
}

} // namespace rubricon::lookup
