# Tests of the run generator and the bundled example; the example is also averaged end to
# end and compared with the generator's predictions.
add_executable(tools_tests ${CMAKE_CURRENT_LIST_DIR}/make_run_test.cpp)
target_link_libraries(tools_tests PRIVATE GTest::gtest_main standard_warnings)
target_compile_definitions(tools_tests PRIVATE
  MAKE_RUN_PATH="$<TARGET_FILE:make-run>" EXAMPLES_DIR="${PROJECT_SOURCE_DIR}/examples"
  TRAVERSE_AVERAGE_PATH="$<TARGET_FILE:traverse-average>")
add_dependencies(tools_tests make-run traverse-average)
gtest_discover_tests(tools_tests DISCOVERY_TIMEOUT 60)
