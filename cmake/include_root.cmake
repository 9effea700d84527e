# Include roots that make the layering a rule of the build. Each library target gets a folder of
# its own under the build tree holding links to just the source folders and headers that its
# layer may include, laid out as in the source tree, so includes keep their spelling
# ("runtime/runtime.h") and an include of anything else fails with "No such file or directory".
# The source tree itself is on no library's include path.

# brunomel_include_root(<target> <INTERFACE|PUBLIC|PRIVATE> <path>...)
#   <path> is a folder or a file relative to the source tree; a folder brings every file in it,
#   also those added later.
function(brunomel_include_root target scope)
  set(root ${CMAKE_BINARY_DIR}/include_roots/${target})
  file(REMOVE_RECURSE ${root})
  foreach(path IN LISTS ARGN)
    if(NOT EXISTS ${CMAKE_SOURCE_DIR}/${path})
      message(FATAL_ERROR "include root of ${target}: no ${path} in the source tree")
    endif()
    get_filename_component(parent ${root}/${path} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${root}/${path} SYMBOLIC)
  endforeach()
  target_include_directories(${target} ${scope} ${root})
endfunction()
