# Fails when a program or a companion tool includes a record I/O header that is not one
# of its public ones. Run as: cmake -DSOURCE_DIR=<tree> -P check_includes.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR is not set")
endif()

# The folder and the recordio headers that its sources may include: the program has one; the
# companion tools may also read the record formats, use the field editors, follow the
# rules for file names and read text files as a text unit does.
set(PUBLIC_FOR_averaging recordio.h)
set(COMPANION_HEADERS recordio.h record_format.h field_editing.h file_name_rules.h text_unit.h)
foreach(folder archive averages plot runfiles toolos tools)
  set(PUBLIC_FOR_${folder} ${COMPANION_HEADERS})
endforeach()

include(${CMAKE_CURRENT_LIST_DIR}/include_scan.cmake)
set(violations "")
set(checked 0)
foreach(folder averaging archive averages plot runfiles toolos tools)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(source ${sources})
    math(EXPR checked "${checked} + 1")
    includes_of(${source} quoted angled)
    foreach(include ${quoted} ${angled})
      if(include MATCHES "^recordio/(.+)$" AND NOT CMAKE_MATCH_1 IN_LIST PUBLIC_FOR_${folder})
        file(RELATIVE_PATH shown ${SOURCE_DIR} ${source})
        string(APPEND violations "\n  ${shown}: ${include}")
      endif()
    endforeach()
  endforeach()
endforeach()
end_check(${checked} "${violations}" "record I/O internals included from outside recordio/"
  "include only public record I/O headers")
