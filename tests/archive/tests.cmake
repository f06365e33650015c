# Tests of traverse-archive: its parts in the process, and the tool itself on real
# directories with the real program, the run generator and wrapper programs.
add_executable(archive_tests
  ${CMAKE_CURRENT_LIST_DIR}/archive_fixture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/average_verb_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/averages_comparison_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/averages_contract_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/child_processes_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/directory_lock_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_refusal_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/repair_verb_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_discovery_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/shard_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stored_averages_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stored_judgement_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/verbs_agree_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/verify_verb_test.cpp)
target_link_libraries(archive_tests PRIVATE archive_verbs temporary_directory GTest::gtest_main standard_warnings)
target_compile_definitions(archive_tests PRIVATE
  TRAVERSE_ARCHIVE_PATH="$<TARGET_FILE:traverse-archive>"
  TRAVERSE_AVERAGE_PATH="$<TARGET_FILE:traverse-average>"
  MAKE_RUN_PATH="$<TARGET_FILE:make-run>")
add_dependencies(archive_tests traverse-archive traverse-average make-run)
gtest_discover_tests(archive_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# Tests of looking into runs: reading run descriptions as the program does, the findings of
# a check, against the real program's verdicts.
add_executable(run_check_tests
  ${CMAKE_CURRENT_LIST_DIR}/archive_report_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/check_verb_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/csv_export_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/description_reading_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_check_support.cpp
  ${CMAKE_CURRENT_LIST_DIR}/run_check_test.cpp)
target_link_libraries(run_check_tests PRIVATE run_checking temporary_directory GTest::gtest_main standard_warnings)
target_include_directories(run_check_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR})
target_compile_definitions(run_check_tests PRIVATE
  TRAVERSE_AVERAGE_PATH="$<TARGET_FILE:traverse-average>"
  MAKE_RUN_PATH="$<TARGET_FILE:make-run>"
  TRAVERSE_ARCHIVE_PATH="$<TARGET_FILE:traverse-archive>")
add_dependencies(run_check_tests traverse-average make-run traverse-archive)
gtest_discover_tests(run_check_tests DISCOVERY_TIMEOUT 60)

# The exported table read back with Python's csv module and compared, digit for digit, with
# the averages files.
# scripts/install-dependencies installs python3; without it these two tests are not added.
find_program(TRAVERSE_PYTHON3 python3)
if(NOT TRAVERSE_PYTHON3)
  message(WARNING "python3 not found: the export and report tests of traverse-archive are left out")
  return()
endif()
add_test(NAME archive.export_read_back
  COMMAND ${TRAVERSE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/export_read_back_test.py
    $<TARGET_FILE:traverse-archive> $<TARGET_FILE:make-run> $<TARGET_FILE:traverse-average>)

# The report opened in headless Chromium: the rendered DOM and a screenshot. Skipped (77)
# where Chromium is not installed; CI installs it.
add_test(NAME archive.report_in_browser
  COMMAND ${TRAVERSE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/report_in_browser_test.py
    $<TARGET_FILE:traverse-archive> $<TARGET_FILE:make-run> $<TARGET_FILE:traverse-average>)
set_tests_properties(archive.report_in_browser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)

# Titles with control bytes and names that are not UTF-8 through every verb: report lines,
# the CSV read back with Python's csv module, the HTML page.
add_test(NAME archive.text_rules
  COMMAND ${TRAVERSE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/text_rules_test.py
    $<TARGET_FILE:traverse-archive> $<TARGET_FILE:make-run>)
# A report of 10,000 runs: an index and pages of at most a few hundred runs, opened in
# headless Chromium. Skipped (77) where Chromium is not installed.
add_test(NAME archive.large_report_in_browser
  COMMAND ${TRAVERSE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/large_report_in_browser_test.py
    $<TARGET_FILE:traverse-archive> $<TARGET_FILE:make-run> $<TARGET_FILE:traverse-average>)
set_tests_properties(archive.large_report_in_browser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
