/*
 * Passes the arguments after the program name to RunCommandLine and returns its result.
 */
#include "directory_cli/command_line.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    return rubricon::directory::RunCommandLine(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
