# Install rules (the programs and the manual page) and the Debian package built by CPack.
include(GNUInstallDirs)

install(TARGETS traverse-average traverse-plot RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/traverse-average.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
if(TARGET traverse-plot)
  install(FILES ${PROJECT_SOURCE_DIR}/docs/traverse-plot.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()

# Packaging belongs to the project that is built, not to one that merely includes this tree.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(TRAVERSE_PACKAGE_MAINTAINER "traverse-average developers <traverse-average@example.org>"
  CACHE STRING "Maintainer named in the Debian package")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME traverse-average)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "traverse-average developers")
set(CPACK_PACKAGE_CONTACT ${TRAVERSE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "time-averaged statistics of two-channel velocity probe data along a traverse")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TRAVERSE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary above this as the package's first description line.
set(CPACK_PACKAGE_DESCRIPTION
  "traverse-average reduces the raw samples of a two-channel velocity probe, taken
at a series of traverse positions across a flow, to the mean velocities U and V
and the second-order moments u'u', v'v' and u'v' of every point. It reads a
run description file (.DT1) and a sample file (.DT2) and writes the averages
as a plain-text table (.TAV).")
# dpkg-shlibdeps (package dpkg-dev) works out the library dependencies; without it
# the package names the C++ runtime itself.
find_program(TRAVERSE_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(TRAVERSE_FILE_COMMAND file)
if(TRAVERSE_DPKG_SHLIBDEPS AND TRAVERSE_FILE_COMMAND)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

# Debian keeps manual pages compressed; the package gets them so, while a plain
# cmake --install leaves them as written.
set(TRAVERSE_COMPRESS_PAGES_SCRIPT ${CMAKE_BINARY_DIR}/compress-manual-pages.cmake)
file(WRITE ${TRAVERSE_COMPRESS_PAGES_SCRIPT} [=[
file(GLOB_RECURSE pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER pages INCLUDE REGEX "/man/man[1-9]/[^/]+\\.[1-9]$")
foreach(page IN LISTS pages)
  execute_process(COMMAND gzip -9 -n -f "${page}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot compress ${page}")
  endif()
endforeach()
]=])
set(CPACK_PRE_BUILD_SCRIPTS ${TRAVERSE_COMPRESS_PAGES_SCRIPT})

include(CPack)
