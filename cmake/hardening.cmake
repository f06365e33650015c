# Debian's hardening flags, as dpkg-buildflags gives them with bind-now added: the stack
# protector, format checks and relro from its defaults, _FORTIFY_SOURCE where the build is
# optimised (it needs optimisation), and -z now. Its -g and -O are left to the build type.
# Only for native builds on a machine that has dpkg-buildflags, and not under the
# sanitizers, which replace the checked library functions themselves.
option(TRAVERSE_HARDENING "Build with Debian's hardening flags (dpkg-buildflags)" ON)
# Whether the programs are built as the package ships them, which the package test checks.
set(TRAVERSE_HARDENED_BUILD OFF)
find_program(TRAVERSE_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT TRAVERSE_HARDENING OR NOT TRAVERSE_DPKG_BUILDFLAGS OR CMAKE_CROSSCOMPILING
   OR TRAVERSE_SANITIZE)
  return()
endif()

# flags_of(KIND VARIABLE): the hardening words of dpkg-buildflags --get KIND.
function(flags_of kind variable)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow
      ${TRAVERSE_DPKG_BUILDFLAGS} --get ${kind}
    OUTPUT_VARIABLE text OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed")
  endif()
  separate_arguments(words UNIX_COMMAND "${text}")
  list(FILTER words EXCLUDE REGEX "^(-g.*|-O.*|-ffile-prefix-map=.*|-fdebug-prefix-map=.*)$")
  set(${variable} ${words} PARENT_SCOPE)
endfunction()

flags_of(CXXFLAGS TRAVERSE_HARDENING_CXXFLAGS)
flags_of(CPPFLAGS TRAVERSE_HARDENING_CPPFLAGS)
flags_of(LDFLAGS TRAVERSE_HARDENING_LDFLAGS)
set(optimised $<CONFIG:Release,RelWithDebInfo,MinSizeRel>)
foreach(flag IN LISTS TRAVERSE_HARDENING_CPPFLAGS)
  if(flag MATCHES "^-D_FORTIFY_SOURCE")
    add_compile_options($<${optimised}:${flag}>)
  else()
    add_compile_options(${flag})
  endif()
endforeach()
add_compile_options(${TRAVERSE_HARDENING_CXXFLAGS})
add_link_options(${TRAVERSE_HARDENING_LDFLAGS})
message(STATUS "Hardening: ${TRAVERSE_HARDENING_CPPFLAGS} ${TRAVERSE_HARDENING_CXXFLAGS} ${TRAVERSE_HARDENING_LDFLAGS}")
set(TRAVERSE_HARDENED_BUILD ON)
