# Looking into runs: checking a run, exporting its averages, the archive report. The logic
# is a library of its own, apart from the command line; the verbs join the tool's library.
add_library(run_checking
  ${CMAKE_CURRENT_LIST_DIR}/archive_report.cpp
  ${CMAKE_CURRENT_LIST_DIR}/check_output.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csv_export.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decimal_text.cpp
  ${CMAKE_CURRENT_LIST_DIR}/description_reading.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sample_scan.cpp)
target_include_directories(run_checking PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(run_checking PUBLIC plot averages_reader field_editing
  header_only_libraries PRIVATE profile_analysis standard_warnings)

target_sources(archive_tool PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/report_verification.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_check_files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/verb_check.cpp
  ${CMAKE_CURRENT_LIST_DIR}/verb_export.cpp
  ${CMAKE_CURRENT_LIST_DIR}/verb_report.cpp)
target_link_libraries(archive_tool PUBLIC run_checking)
