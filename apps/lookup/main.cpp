/*
 * Passes the arguments without the program name, the standard streams and the hosts from the
 * environment to RunLookup, whose result is the exit status.
 */
#include "engine/lookup/hosts.h"
#include "lookup/lookups/lookup_command.h"
#include "lookup/stop_signals.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Must run before any other thread starts: threads inherit the blocked stop signals, which
    // leaves them to the waiting thread.
    rubricon::lookup::RemoveFoldersOnStopSignals();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    return rubricon::lookup::RunLookup(arguments, rubricon::Hosts::FromEnvironment(), std::cin, std::cout, std::cerr);
}
