// Says "ready" once it runs, then, for each line it reads, its own version as the program reads it.
#include "engine/lookup/lookup_engine.h"
#include "engine/version/version_reader.h"

#include <iostream>
#include <string>

int main()
{
    std::cout << "ready" << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        std::cout << rubricon::OwnVersion() << std::endl;
    }
}
