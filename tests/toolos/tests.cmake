# Tests of the tools' OS seam on real files, directories and child processes.
if(NOT WIN32)
  add_executable(toolos_tests ${CMAKE_CURRENT_LIST_DIR}/os_posix_test.cpp)
  target_link_libraries(toolos_tests PRIVATE toolos temporary_directory GTest::gtest_main
                        standard_warnings)
  gtest_discover_tests(toolos_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()
