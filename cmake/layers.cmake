# The library's layers, bottom first. A file may include headers of its own layer and of the layers
# below it, never of a layer above: each layer is one static library that links only the layer
# below, sees only the headers of the layers it links, and tests/layers_check.cmake fails on an
# upward #include. Each entry lists files relative to the source root, without extension; a
# folder name alone stands for every file of that folder not listed elsewhere.
set(KANVET_LAYERS support report text match check driver)
# Bytes, Shift-JIS, memory, streams, clock, the flag store, the process exit path, work buffers.
set(KANVET_LAYER_support support)
# The error table, the line's error list and its annotations.
set(KANVET_LAYER_report report)
# Field splitting, quotes, the dash rule and the configured character lists.
set(KANVET_LAYER_text lines/split lines/quotes lines/dashes config/lists config/Is)
# The reading matcher, the pair check and the reading substitution.
set(KANVET_LAYER_match match)
# The configuration loader and the line and field checks.
set(KANVET_LAYER_check config/loader config/Conf lines/field_check lines/line_check lines/Set lines/WorkS)
# Options, the check run and the program's identity.
set(KANVET_LAYER_driver driver)

# Sets out_var to the layer that owns the file rel (a path relative to the source root), or "".
function(kanvet_layer_of rel out_var)
  get_filename_component(dir "${rel}" DIRECTORY)
  get_filename_component(stem "${rel}" NAME_WE)
  set(found "")
  foreach(layer IN LISTS KANVET_LAYERS)
    if("${dir}/${stem}" IN_LIST KANVET_LAYER_${layer})
      set(found ${layer})
    endif()
  endforeach()
  if(found STREQUAL "")
    foreach(layer IN LISTS KANVET_LAYERS)
      if("${dir}" IN_LIST KANVET_LAYER_${layer})
        set(found ${layer})
      endif()
    endforeach()
  endif()
  set(${out_var} "${found}" PARENT_SCOPE)
endfunction()

# Sets out_var to the library's files (relative paths, sources and headers), main.cpp left out.
function(kanvet_library_files root out_var)
  file(GLOB_RECURSE files RELATIVE "${root}"
       "${root}/support/*.cpp" "${root}/support/*.h" "${root}/report/*.cpp" "${root}/report/*.h"
       "${root}/lines/*.cpp" "${root}/lines/*.h" "${root}/match/*.cpp" "${root}/match/*.h"
       "${root}/config/*.cpp" "${root}/config/*.h" "${root}/driver/*.cpp" "${root}/driver/*.h")
  list(REMOVE_ITEM files driver/main.cpp)
  set(${out_var} ${files} PARENT_SCOPE)
endfunction()
