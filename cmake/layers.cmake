# The library's layers, bottom first; each layer is the folder of the same name. A file may include
# headers of its own layer and of the layers below it, never of a layer above: each layer is one
# static library that links only the layer below, sees only the headers of the layers it links, and
# tests/layers_check.cmake fails on an upward #include.
#   support  bytes, Shift-JIS, memory, streams, clock, the flag store, the process exit path
#   report   the error table, the line's error list and its annotations, the tool formats
#   text     field splitting, quotes, the dash rule and the configured character lists
#   match    the reading matcher, the pair check and the reading substitution
#   check    the configuration loader and the line and field checks
#   driver   options, the check run and the program's identity
set(KANVET_LAYERS support report text match check driver)

# Sets out_var to the layer that owns the file rel (a path relative to the source root), or "":
# the first folder of its path, when that folder is a layer.
function(kanvet_layer_of rel out_var)
  string(REGEX REPLACE "/.*$" "" top "${rel}")
  set(found "")
  if(NOT top STREQUAL rel AND top IN_LIST KANVET_LAYERS)
    set(found ${top})
  endif()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

# Sets out_var to the library's files (relative paths, sources and headers), main.cpp left out.
function(kanvet_library_files root out_var)
  set(globs "")
  foreach(layer IN LISTS KANVET_LAYERS)
    list(APPEND globs "${root}/${layer}/*.cpp" "${root}/${layer}/*.h")
  endforeach()
  file(GLOB_RECURSE files RELATIVE "${root}" ${globs})
  list(REMOVE_ITEM files driver/main.cpp)
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()
