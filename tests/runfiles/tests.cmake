# Tests of the run-file library: its readings and text rules on small crafted inputs.
add_executable(runfiles_tests ${CMAKE_CURRENT_LIST_DIR}/code_page_437_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/line_text_test.cpp ${CMAKE_CURRENT_LIST_DIR}/transfer_damage_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_refusal_names_test.cpp ${CMAKE_CURRENT_LIST_DIR}/whole_file_test.cpp)
target_link_libraries(runfiles_tests PRIVATE runfiles temporary_directory GTest::gtest_main
                      standard_warnings)
gtest_discover_tests(runfiles_tests DISCOVERY_TIMEOUT 60)
