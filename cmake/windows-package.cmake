# The Windows package: one zip, traverse-average-VERSION-win64.zip, whose folder runs as it
# is unpacked: the programs, the README and licence, the example run with a script that
# averages it, and every manual page as HTML.
install(TARGETS traverse-average traverse-archive traverse-plot make-run RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/run-example.cmd DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/README.md ${PROJECT_SOURCE_DIR}/examples/RUN1.DT1
  ${PROJECT_SOURCE_DIR}/examples/RUN1.DT2
  ${PROJECT_SOURCE_DIR}/packaging/windows/blank-answers.txt DESTINATION example)

# mandoc (Debian package mandoc) writes the pages; scripts/windows-check installs it.
find_program(TRAVERSE_MANDOC mandoc REQUIRED)
file(GLOB TRAVERSE_MANUAL_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.1)
set(TRAVERSE_MANUAL_HTML)
foreach(page IN LISTS TRAVERSE_MANUAL_PAGES)
  get_filename_component(name ${page} NAME)
  set(html ${CMAKE_BINARY_DIR}/manual/${name}.html)
  add_custom_command(OUTPUT ${html}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/manual
    COMMAND ${CMAKE_COMMAND} -DMANDOC=${TRAVERSE_MANDOC} -DPAGE=${page} -DOUTPUT=${html}
      -P ${PROJECT_SOURCE_DIR}/cmake/manual-html.cmake
    DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/manual-html.cmake VERBATIM)
  list(APPEND TRAVERSE_MANUAL_HTML ${html})
endforeach()
add_custom_target(manual_html ALL DEPENDS ${TRAVERSE_MANUAL_HTML})
install(FILES ${TRAVERSE_MANUAL_HTML} DESTINATION manual)

if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME traverse-average)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "traverse-average developers")
set(CPACK_PACKAGE_FILE_NAME traverse-average-${PROJECT_VERSION}-win64)
set(CPACK_STRIP_FILES ON)
include(CPack)
