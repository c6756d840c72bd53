/*
 * Registers agi without values; it is the one command with which AddCommand's callback accepts
 * --sostituisci, refusing it with the others.
 */
#include "lookup/commands/agi.h"

#include "lookup/commands/command_values.h"

namespace rubricon::lookup {

void AddAgi(CLI::App& program, LookupRequest& request)
{
    AddCommand(program, request,
               {"agi",
                Command::agi,
                "identificativo del chiamante per Asterisk, dal piano\ndi chiamata: AGI(rubricon-lookup,agi)",
                {},
                0});
}

} // namespace rubricon::lookup
