# Install rules (the programs, their manual pages and the licence) and the Debian package
# built by CPack; a Windows build makes its zip instead (windows-package.cmake).
if(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/windows-package.cmake)
  return()
endif()
include(GNUInstallDirs)

set(TRAVERSE_PROGRAMS traverse-average traverse-plot traverse-archive make-run)
install(TARGETS ${TRAVERSE_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Every page in docs/ is a program's manual page; a test checks that each installed
# program has one.
file(GLOB TRAVERSE_MANUAL_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/docs/*.1)
install(FILES ${TRAVERSE_MANUAL_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The README, and the example run to try the programs on, beside the copyright file.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/examples/README.md ${PROJECT_SOURCE_DIR}/examples/RUN1.DT1
  ${PROJECT_SOURCE_DIR}/examples/RUN1.DT2 DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# Shell completion of every program, generated from its own --help, so it cannot drift from
# the options. Only where the built programs run on the building machine.
if(NOT CMAKE_CROSSCOMPILING)
  set(generator ${PROJECT_SOURCE_DIR}/packaging/completions/generate-completions)
  set(TRAVERSE_COMPLETIONS)
  foreach(program IN LISTS TRAVERSE_PROGRAMS)
    set(bash_file ${CMAKE_BINARY_DIR}/completions/bash/${program})
    set(fish_file ${CMAKE_BINARY_DIR}/completions/fish/${program}.fish)
    set(zsh_file ${CMAKE_BINARY_DIR}/completions/zsh/_${program})
    add_custom_command(OUTPUT ${bash_file} ${fish_file} ${zsh_file}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/completions/bash
        ${CMAKE_BINARY_DIR}/completions/fish ${CMAKE_BINARY_DIR}/completions/zsh
      COMMAND bash ${generator} bash $<TARGET_FILE:${program}> ${bash_file}
      COMMAND bash ${generator} fish $<TARGET_FILE:${program}> ${fish_file}
      COMMAND bash ${generator} zsh $<TARGET_FILE:${program}> ${zsh_file}
      DEPENDS ${program} ${generator} VERBATIM)
    list(APPEND TRAVERSE_COMPLETIONS ${bash_file} ${fish_file} ${zsh_file})
    install(FILES ${bash_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
    install(FILES ${fish_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)
    install(FILES ${zsh_file} DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
  endforeach()
  add_custom_target(completions ALL DEPENDS ${TRAVERSE_COMPLETIONS})
endif()

set(TRAVERSE_MAINTAINER "traverse-average maintainers <maintainers@traverse-average.org>"
  CACHE STRING "Maintainer named in the Debian package")
set(TRAVERSE_HOMEPAGE "https://traverse-average.org/")

# The copyright file in Debian's machine-readable form, its notice and terms taken from
# LICENSE so that the two cannot disagree.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE TRAVERSE_LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]+)" TRAVERSE_COPYRIGHT_LINE "${TRAVERSE_LICENSE}")
set(TRAVERSE_COPYRIGHT ${CMAKE_MATCH_1})
string(FIND "${TRAVERSE_LICENSE}" "Permission is hereby granted" TRAVERSE_TERMS_START)
if(NOT TRAVERSE_COPYRIGHT OR TRAVERSE_TERMS_START LESS 0)
  message(FATAL_ERROR "LICENSE lacks the copyright notice or the permission text")
endif()
string(SUBSTRING "${TRAVERSE_LICENSE}" ${TRAVERSE_TERMS_START} -1 TRAVERSE_TERMS)
string(STRIP "${TRAVERSE_TERMS}" TRAVERSE_TERMS)
# In a paragraph of the copyright file every line is indented and an empty line is " .".
string(REPLACE "\n\n" "\n.\n" TRAVERSE_TERMS "${TRAVERSE_TERMS}")
string(REPLACE "\n" "\n " TRAVERSE_LICENSE_PARAGRAPHS " ${TRAVERSE_TERMS}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/copyright.in
  ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Packaging belongs to the project that is built, not to one that merely includes this tree.
if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME traverse-average)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "traverse-average maintainers")
set(CPACK_PACKAGE_CONTACT ${TRAVERSE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "time-averaged statistics of two-channel velocity probe data along a traverse")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories as Debian wants them, whatever the umask of the machine that builds.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's own revision: the version in packaging/debian/changelog is VERSION-REVISION.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${TRAVERSE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${TRAVERSE_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# CPack puts the summary above this as the package's first description line.
set(CPACK_PACKAGE_DESCRIPTION
  "traverse-average reduces the raw samples of a two-channel velocity probe, taken
at a series of traverse positions across a flow, to the mean velocities U and V
and the second-order moments u'u', v'v' and u'v' of every point. It reads a
run description file (.DT1) and a sample file (.DT2) and writes the averages
as a plain-text table (.TAV). traverse-plot draws the profiles of such a table
as an SVG picture. traverse-archive averages whole archives of runs in
parallel, never leaving a partial averages file, verifies stored averages
files against their runs, and checks, exports and reports on whole archives.
make-run writes synthetic runs to try them on; an example run comes with the
documentation.")
# dpkg-shlibdeps (package dpkg-dev) works out the library dependencies; without it
# the package names the C++ runtime itself.
find_program(TRAVERSE_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(TRAVERSE_FILE_COMMAND file)
if(TRAVERSE_DPKG_SHLIBDEPS AND TRAVERSE_FILE_COMMAND)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
endif()

# Debian keeps manual pages and the changelog compressed, without time stamps; the
# package gets them so, while a plain cmake --install leaves the pages as written and
# installs neither the Debian changelog nor the lintian overrides.
set(CPACK_TRAVERSE_DEBIAN_DIR ${PROJECT_SOURCE_DIR}/packaging/debian)
set(CPACK_TRAVERSE_STRIP ${CMAKE_STRIP})
set(TRAVERSE_PACKAGE_FILES_SCRIPT ${CMAKE_BINARY_DIR}/package-compressed-files.cmake)
file(WRITE ${TRAVERSE_PACKAGE_FILES_SCRIPT} [=[
function(compress file)
  execute_process(COMMAND gzip -9 -n -f "${file}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot compress ${file}")
  endif()
endfunction()
file(GLOB_RECURSE files "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
# As Debian strips: without the compiler's notes in .comment and .note.
set(programs ${files})
list(FILTER programs INCLUDE REGEX "/bin/[^/]+$")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_TRAVERSE_STRIP}" --remove-section=.comment
    --remove-section=.note "${program}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot strip ${program}")
  endif()
endforeach()
set(pages ${files})
list(FILTER pages INCLUDE REGEX "/man/man[1-9]/[^/]+\\.[1-9]$")
foreach(page IN LISTS pages)
  compress("${page}")
endforeach()
set(copyright ${files})
list(FILTER copyright INCLUDE REGEX "/share/doc/traverse-average/copyright$")
list(LENGTH copyright found)
if(NOT found EQUAL 1)
  message(FATAL_ERROR "no copyright file in the package")
endif()
get_filename_component(documents "${copyright}" DIRECTORY)
configure_file("${CPACK_TRAVERSE_DEBIAN_DIR}/changelog" "${documents}/changelog.Debian" COPYONLY)
compress("${documents}/changelog.Debian")
configure_file("${CPACK_TRAVERSE_DEBIAN_DIR}/lintian-overrides"
  "${documents}/../../lintian/overrides/traverse-average" COPYONLY)
]=])
set(CPACK_PRE_BUILD_SCRIPTS ${TRAVERSE_PACKAGE_FILES_SCRIPT})

include(CPack)
