# Tests of the manual pages, the install rules and the Debian package.
# They need groff, dpkg-deb (dpkg), dpkg-shlibdeps (dpkg-dev) and file.
set(INSTALL_TEST_DIR ${CMAKE_CURRENT_LIST_DIR})

add_test(NAME install.manual_page
  COMMAND bash ${INSTALL_TEST_DIR}/manual_page_test.sh ${PROJECT_SOURCE_DIR})
if(TARGET traverse-plot)
  add_test(NAME install.plot_manual_page
    COMMAND bash ${INSTALL_TEST_DIR}/companion_page_test.sh
      ${PROJECT_SOURCE_DIR}/docs/traverse-plot.1)
endif()
add_test(NAME install.make_run_manual_page
  COMMAND bash ${INSTALL_TEST_DIR}/companion_page_test.sh ${PROJECT_SOURCE_DIR}/docs/make-run.1)
add_test(NAME install.archive_manual_page
  COMMAND bash ${INSTALL_TEST_DIR}/companion_page_test.sh
    ${PROJECT_SOURCE_DIR}/docs/traverse-archive.1)

add_test(NAME install.prefix
  COMMAND bash ${INSTALL_TEST_DIR}/install_prefix_test.sh
    ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR} $<TARGET_FILE:traverse-average>)
# Both install the build tree, which writes its install manifest there: one at a time.
set_tests_properties(install.prefix PROPERTIES RESOURCE_LOCK build_tree_install)
if(PROJECT_IS_TOP_LEVEL)
  # The package is configured only for the top-level project (cmake/install.cmake).
  add_test(NAME install.debian_package
    COMMAND bash ${INSTALL_TEST_DIR}/debian_package_test.sh ${CMAKE_CPACK_COMMAND}
      ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR} ${PROJECT_VERSION}
      $<TARGET_FILE:traverse-average>)
  set_tests_properties(install.debian_package PROPERTIES RESOURCE_LOCK build_tree_install)
endif()

# The shared --version, --help and usage-error style of the installed programs, and their
# manual pages option by option against --help.
add_test(NAME install.conventions
  COMMAND bash ${INSTALL_TEST_DIR}/conventions_test.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}
    ${PROJECT_VERSION})
set_tests_properties(install.conventions PROPERTIES RESOURCE_LOCK build_tree_install)
