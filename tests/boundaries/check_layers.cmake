# Fails when a folder includes a header of a layer that it may not use, or a system header
# outside the two seams to the operating system. Run as:
#   cmake -DSOURCE_DIR=<tree> -P check_layers.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# What each folder may include of the project, by path prefix ("averages/" is every header
# of averages/, "plot/profile_picture.h" one header). The tools (archive/, plot/, tools/)
# stand side by side and never reach into each other; the archive report draws with the
# plot's picture through its one public header.
set(LAYERS platform recordio averaging averages toolos commandline analysis runfiles plot
  archive/discovery
  archive/running archive/checks archive/verbs archive tools)
set(MAY_INCLUDE_platform platform/)
set(MAY_INCLUDE_recordio platform/ recordio/)
set(MAY_INCLUDE_averaging platform/ recordio/ averaging/ project_version.h)
set(MAY_INCLUDE_averages recordio/ averaging/program_formats.h averages/)
set(MAY_INCLUDE_toolos toolos/)
set(MAY_INCLUDE_commandline commandline/)
set(MAY_INCLUDE_analysis analysis/)
set(MAY_INCLUDE_runfiles recordio/ averaging/program_formats.h averaging/program_data.h
  averages/ toolos/ runfiles/)
set(MAY_INCLUDE_plot averages/ analysis/ runfiles/ toolos/ commandline/ plot/
  project_version.h)
set(MAY_INCLUDE_archive/discovery recordio/ toolos/ archive/discovery/)
set(MAY_INCLUDE_archive/running recordio/ averages/ runfiles/ toolos/ archive/discovery/
  archive/running/)
set(MAY_INCLUDE_archive/checks recordio/ averages/ analysis/ runfiles/ toolos/ plot/profile_picture.h
  archive/checks/)
set(MAY_INCLUDE_archive/verbs recordio/ averages/ runfiles/ toolos/ archive/discovery/
  archive/running/ archive/checks/ archive/verbs/)
set(MAY_INCLUDE_archive archive/verbs/ commandline/ toolos/ project_version.h)
set(MAY_INCLUDE_tools averages/averages_layout.h runfiles/ toolos/ project_version.h)

# Headers in angle brackets: the C++ standard library (no extension, no folder) anywhere;
# the header-only libraries of the tools and the compiler's vector intrinsics; anything else
# only inside the seams.
set(SEAMS platform toolos)
set(LIBRARY_HEADERS CLI/CLI.hpp nlohmann/json.hpp immintrin.h emmintrin.h arm_neon.h)

include(${CMAKE_CURRENT_LIST_DIR}/include_scan.cmake)

function(allowed_by prefixes header result)
  set(${result} FALSE PARENT_SCOPE)
  foreach(prefix ${prefixes})
    string(LENGTH "${prefix}" length)
    string(SUBSTRING "${header}" 0 ${length} start)
    if(start STREQUAL prefix)
      set(${result} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
endfunction()

set(violations "")
set(checked 0)
foreach(layer ${LAYERS})
  if(layer STREQUAL "archive")
    file(GLOB sources ${SOURCE_DIR}/archive/*.h ${SOURCE_DIR}/archive/*.cpp)
  else()
    file(GLOB_RECURSE sources ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp)
  endif()
  foreach(source ${sources})
    math(EXPR checked "${checked} + 1")
    file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
    includes_of(${source} quoted angled)
    foreach(header ${angled})
      if(header MATCHES "[./]" AND NOT header IN_LIST LIBRARY_HEADERS
         AND NOT layer IN_LIST SEAMS)
        string(APPEND violations "\n  ${shown}: system header <${header}>")
      endif()
    endforeach()
    foreach(header ${quoted})
      allowed_by("${MAY_INCLUDE_${layer}}" "${header}" allowed)
      if(NOT allowed)
        string(APPEND violations "\n  ${shown}: \"${header}\" is not for ${layer}/")
      endif()
    endforeach()
  endforeach()
endforeach()
end_check(${checked} "${violations}" "includes across the layers" "keep to their layers")
