# The tests' one statement of the screens' shared places, their waits and the VGA palette is
# tests/support/screen_facts.json; the page tests and the screenshot script read it as it is.
# brunomel_screen_facts(<target> <PUBLIC|PRIVATE>) gives a C++ target the same facts as constants
# in "tests/support/screen_facts.h", written here from the file at configure time (and again
# whenever the file changes): places as kName, waits as kNameSeconds, the palette as kVgaPalette.
function(brunomel_screen_facts target scope)
  get_filename_component(root ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ABSOLUTE)
  set(source ${root}/tests/support/screen_facts.json)
  set(out_root ${CMAKE_BINARY_DIR}/screen_facts)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  file(READ ${source} json)
  set(body "")
  foreach(group places seconds)
    if(group STREQUAL "seconds")
      set(suffix Seconds)
    else()
      set(suffix "")
    endif()
    string(JSON count LENGTH "${json}" ${group})
    math(EXPR last "${count} - 1")
    foreach(i RANGE ${last})
      string(JSON name MEMBER "${json}" ${group} ${i})
      string(JSON value GET "${json}" ${group} ${name})
      string(APPEND body "inline constexpr int k${name}${suffix} = ${value};\n")
    endforeach()
  endforeach()
  string(JSON count LENGTH "${json}" palette)
  math(EXPR last "${count} - 1")
  set(colours "")
  foreach(i RANGE ${last})
    string(JSON value GET "${json}" palette ${i})
    list(APPEND colours ${value})
  endforeach()
  list(JOIN colours ", " colours)
  string(APPEND body "inline constexpr std::array<uint32_t, ${count}> kVgaPalette = {${colours}};\n")
  file(CONFIGURE OUTPUT ${out_root}/tests/support/screen_facts.h CONTENT
"// Written by the build from tests/support/screen_facts.json (cmake/screen_facts.cmake): the
// tests' expectation of the screens' places, waits and palette. Change that file, not this one.
#pragma once

#include <array>
#include <cstdint>

namespace testing_support {

${body}
}  // namespace testing_support
")
  target_include_directories(${target} ${scope} ${out_root})
endfunction()
