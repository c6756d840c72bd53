/*
 * Registers aggiornamenti with no value names and a minimum of 0, so AddCommand's callback refuses
 * any argument after it.
 */
#include "lookup/commands/aggiornamenti.h"

#include "lookup/commands/command_values.h"

namespace rubricon::lookup {

void AddAggiornamenti(CLI::App& program, LookupRequest& request)
{
    AddCommand(
        program, request,
        {"aggiornamenti", Command::aggiornamenti, "controlla se \xC3\xA8 disponibile una nuova versione", {}, 0});
}

} // namespace rubricon::lookup
