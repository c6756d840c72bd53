# The warnings every target of the project compiles with; each links it.
add_library(rubricon_warnings INTERFACE)
target_compile_options(rubricon_warnings INTERFACE -Wall -Wextra -Wpedantic)
