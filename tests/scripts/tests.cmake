# Tests of the scripts in scripts/: their command lines, and which directories they refuse.
add_test(NAME scripts.command_lines
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/command_line_test.sh ${PROJECT_SOURCE_DIR})
add_test(NAME scripts.build_directories
  COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/build_directory_test.sh ${PROJECT_SOURCE_DIR})
