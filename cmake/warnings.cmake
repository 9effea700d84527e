# The warnings every C++ target of the project is built with, warnings as errors; included by the
# root build and by the projects of their own (tools/screenshot).
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Werror)
# A switch over an enum that leaves a value out does not compile, even where -Werror is dropped:
# the terminal families' decisions rely on it.
add_compile_options(-Werror=switch)
# GCC 12 at -O2 and -O3 reports false -Wrestrict warnings inside std::string appends (GCC bug
# 105329); the warning stays on for every other compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
