/*
 * Registers nome with three values, all required: with only two, AddCommand could not tell which
 * field was left out.
 */
#include "lookup/commands/nome.h"

#include "lookup/commands/command_values.h"

namespace rubricon::lookup {

void AddNome(CLI::App& program, LookupRequest& request)
{
    AddCommand(program, request,
               {"nome",
                Command::nome,
                "ricerca per cognome (o ragione sociale), nome e localit\xC3\xA0",
                {"COGNOME", "NOME", "DOVE"},
                3});
}

} // namespace rubricon::lookup
