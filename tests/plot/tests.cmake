# Tests of traverse-plot: the reader, the axes, the picture, and the program itself with a
# real SVG renderer.
file(GLOB PLOT_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp)
add_executable(plot_tests ${PLOT_TEST_SOURCES})
target_link_libraries(plot_tests PRIVATE plot GTest::gtest_main standard_warnings)
target_compile_definitions(plot_tests PRIVATE
  TRAVERSE_PLOT_EXECUTABLE="$<TARGET_FILE:traverse-plot>"
  PLOT_FIXTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/fixtures")
add_dependencies(plot_tests traverse-plot)
gtest_discover_tests(plot_tests DISCOVERY_TIMEOUT 60)
