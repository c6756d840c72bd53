#include "engine/build_config.h"

#include <cstdio>

// Stands in for the windowed program until its windows are built.
int main()
{
    std::printf("%s\n", rubricon::kApplicationTitle);
    return 0;
}
