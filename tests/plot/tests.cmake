# Tests of traverse-plot: the reader, the axes, the picture, and the program itself with a
# real SVG renderer.
set(PLOT_TEST_SOURCES averages_parser_test.cpp averages_text.cpp axis_scale_test.cpp
  overlay_picture_test.cpp
  profile_picture_test.cpp traverse_plot_test.cpp)
list(TRANSFORM PLOT_TEST_SOURCES PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
add_executable(plot_tests ${PLOT_TEST_SOURCES})
target_link_libraries(plot_tests PRIVATE plot project_version GTest::gtest_main standard_warnings)
target_compile_definitions(plot_tests PRIVATE
  TRAVERSE_PLOT_EXECUTABLE="$<TARGET_FILE:traverse-plot>"
  PLOT_FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/fixtures")
add_dependencies(plot_tests traverse-plot)
gtest_discover_tests(plot_tests DISCOVERY_TIMEOUT 60)
