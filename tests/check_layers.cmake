# Checks that every include between the folders of src/ follows the
# layering (see the top CMakeLists.txt): a folder includes its own headers
# and those of the layers below it, never one above it or beside it. Every
# layer's headers are under the one include root src/, so the compiler
# would take an include that breaks the layering; this check does not.
#
#   cmake -DSOURCE_DIR=<the project's root> -P tests/check_layers.cmake

cmake_minimum_required(VERSION 3.25)

# The layers each folder may include, besides itself.
set(below_memory "")
set(below_errors "")
set(below_format errors memory)
set(below_delimited exec format errors memory)
set(below_exec format errors memory)
set(below_join exec format errors memory)
set(below_io exec format errors memory)
set(below_spill io exec format errors memory)
set(below_table join exec format errors memory)
set(below_findings join exec format errors memory)
set(below_checks findings join exec format errors memory)
set(below_row_checks checks findings join exec format errors memory)
set(below_plan row_checks checks findings join exec format errors memory)
set(below_store plan row_checks checks findings spill io join exec format errors memory)
set(below_query store plan row_checks checks findings spill io join exec format errors memory)
set(below_run query store plan row_checks checks findings spill io join exec format errors memory)
set(below_output run query store plan row_checks checks findings spill io join exec format errors memory)
set(below_cli delimited output run query store plan row_checks checks findings spill io join exec format errors memory)

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}/src" "${SOURCE_DIR}/src/*.hpp" "${SOURCE_DIR}/src/*.cpp")
set(faults "")
set(edges 0)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" layer "${source}")
  if(NOT DEFINED below_${layer})
    string(APPEND faults "\n  src/${source}: the folder '${layer}' is no layer the check knows")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/src/${source}" includes REGEX "^#include \"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([^\"]*)\".*" "\\1" included "${line}")
    # The table library's public headers, under include/, are its own.
    if(layer STREQUAL "table" AND included MATCHES "^natjoin/")
      continue()
    endif()
    if(NOT included MATCHES "^([a-z_]+)/[^/]+$")
      string(APPEND faults "\n  src/${source}: \"${included}\" does not name its layer")
      continue()
    endif()
    set(to "${CMAKE_MATCH_1}")
    math(EXPR edges "${edges} + 1")
    if(NOT EXISTS "${SOURCE_DIR}/src/${included}")
      string(APPEND faults "\n  src/${source}: \"${included}\" is no header of src/")
    elseif(NOT to STREQUAL layer AND NOT to IN_LIST below_${layer})
      string(APPEND faults "\n  src/${source}: ${layer} may not include ${to} (\"${included}\")")
    endif()
  endforeach()
endforeach()

if(edges EQUAL 0)
  message(FATAL_ERROR "no include found under ${SOURCE_DIR}/src")
endif()
if(faults)
  message(FATAL_ERROR "includes that break the layering:${faults}")
endif()
message(STATUS "${edges} includes follow the layering")
