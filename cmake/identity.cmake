# Reads the project's identity (identity.conf: who makes the program and how to reach them) and
# makes what the build needs of it: the header the credits and --version print from, the manual
# page and the AppStream metadata. Each field becomes BRUNOMEL_ID_<FIELD> (upper case) and
# BRUNOMEL_ID_<FIELD>_PLACEHOLDER (ON for a "placeholder: VALUE" field).

set(BRUNOMEL_IDENTITY_FILE ${CMAKE_SOURCE_DIR}/identity.conf CACHE FILEPATH
    "The identity file: author, contact, maintainer, copyright, licence, homepage, AppStream id")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${BRUNOMEL_IDENTITY_FILE})

set(brunomel_identity_fields author contact maintainer copyright_holder copyright_years licence
    homepage appstream_id)
foreach(field IN LISTS brunomel_identity_fields)
  string(TOUPPER ${field} upper)
  set(BRUNOMEL_ID_${upper} "")
  set(BRUNOMEL_ID_${upper}_PLACEHOLDER OFF)
endforeach()

file(STRINGS ${BRUNOMEL_IDENTITY_FILE} brunomel_identity_lines ENCODING UTF-8)
foreach(line IN LISTS brunomel_identity_lines)
  if(line MATCHES "^[ \t]*(#.*)?$")
    continue()
  endif()
  if(NOT line MATCHES "^[ \t]*([a-z_]+)[ \t]*=[ \t]*(.*)$")
    message(FATAL_ERROR "${BRUNOMEL_IDENTITY_FILE}: not \"name = value\": ${line}")
  endif()
  set(field ${CMAKE_MATCH_1})
  string(STRIP "${CMAKE_MATCH_2}" value)
  if(NOT field IN_LIST brunomel_identity_fields)
    message(FATAL_ERROR "${BRUNOMEL_IDENTITY_FILE}: no field \"${field}\" "
                        "(the fields: ${brunomel_identity_fields})")
  endif()
  string(TOUPPER ${field} upper)
  if(value MATCHES "^placeholder:[ \t]*(.*)$")
    set(value "${CMAKE_MATCH_1}")
    set(BRUNOMEL_ID_${upper}_PLACEHOLDER ON)
  endif()
  set(BRUNOMEL_ID_${upper} "${value}")
endforeach()

foreach(field copyright_holder copyright_years licence appstream_id)
  string(TOUPPER ${field} upper)
  if(BRUNOMEL_ID_${upper} STREQUAL "")
    message(FATAL_ERROR "${BRUNOMEL_IDENTITY_FILE}: ${field} needs a value")
  endif()
endforeach()
if(NOT BRUNOMEL_ID_LICENCE STREQUAL "MIT")
  message(FATAL_ERROR "${BRUNOMEL_IDENTITY_FILE}: the licence is MIT, as LICENSE says, "
                      "not ${BRUNOMEL_ID_LICENCE}")
endif()
# The credits keep their layout: the name and the address fill a field of fixed width, in the
# screen's character set.
foreach(pair "AUTHOR;6" "CONTACT;22")
  list(GET pair 0 upper)
  list(GET pair 1 width)
  string(LENGTH "${BRUNOMEL_ID_${upper}}" length)
  if(length GREATER width OR NOT BRUNOMEL_ID_${upper} MATCHES "^[ -~]*$")
    string(TOLOWER ${upper} field)
    message(FATAL_ERROR "${BRUNOMEL_IDENTITY_FILE}: ${field} fills a credits field of ${width} "
                        "characters, in ASCII: \"${BRUNOMEL_ID_${upper}}\" does not fit")
  endif()
endforeach()
if(NOT BRUNOMEL_ID_APPSTREAM_ID MATCHES "^[a-z][a-z0-9]*(\\.[A-Za-z_][A-Za-z0-9_]*)+$")
  message(FATAL_ERROR "${BRUNOMEL_IDENTITY_FILE}: appstream_id is reverse-DNS, "
                      "not ${BRUNOMEL_ID_APPSTREAM_ID}")
endif()

# The header: the values as C++ string literals.
function(brunomel_cxx_literal out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()
set(brunomel_identity_root ${CMAKE_BINARY_DIR}/include_roots/brunomel_identity)
set(header "// Made by the build from ${BRUNOMEL_IDENTITY_FILE}: who makes the program and how to\n")
string(APPEND header "// reach them. An empty value has no real one yet and is shown nowhere.\n")
string(APPEND header "#pragma once\n\nnamespace identity {\n\n")
foreach(pair "AUTHOR;kAuthor" "CONTACT;kContact" "COPYRIGHT_HOLDER;kCopyrightHolder"
        "COPYRIGHT_YEARS;kCopyrightYears" "LICENCE;kLicence" "HOMEPAGE;kHomepage")
  list(GET pair 0 upper)
  list(GET pair 1 name)
  brunomel_cxx_literal(literal "${BRUNOMEL_ID_${upper}}")
  string(APPEND header "inline constexpr const char* ${name} = ${literal};\n")
endforeach()
string(APPEND header "\n}  // namespace identity\n")
# Written through a copy, so that an unchanged identity rebuilds nothing.
file(WRITE ${CMAKE_BINARY_DIR}/identity.h.new "${header}")
configure_file(${CMAKE_BINARY_DIR}/identity.h.new ${brunomel_identity_root}/identity/identity.h
               COPYONLY)
add_library(brunomel_identity INTERFACE)
target_include_directories(brunomel_identity INTERFACE ${brunomel_identity_root})
