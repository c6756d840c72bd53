/*
 * Registers ascolta with exactly one value: a port comes inside it, after the colon, and a second
 * argument is refused as one too many.
 */
#include "lookup/commands/ascolta.h"

#include "lookup/commands/command_values.h"

namespace rubricon::lookup {

void AddAscolta(CLI::App& program, LookupRequest& request)
{
    AddCommand(program, request,
               {"ascolta",
                Command::ascolta,
                "segue il monitor delle chiamate del router HOST, o HOST:PORTA\n(porta 1012 se non indicata), e dice "
                "chi chiama",
                {"HOST[:PORTA]"},
                1});
}

} // namespace rubricon::lookup
