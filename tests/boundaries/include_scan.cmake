# What the boundary checks share: the includes of a source file, and how a check ends.

# The headers that source includes, in quotes into <quoted> and in angle brackets into
# <angled>.
function(includes_of source quoted angled)
  file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  set(in_quotes "")
  set(in_angles "")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*([\"<])([^\">]+)[\">].*" "\\1;\\2" parts
      "${line}")
    list(GET parts 0 bracket)
    list(GET parts 1 header)
    if(bracket STREQUAL "<")
      list(APPEND in_angles "${header}")
    else()
      list(APPEND in_quotes "${header}")
    endif()
  endforeach()
  set(${quoted} "${in_quotes}" PARENT_SCOPE)
  set(${angled} "${in_angles}" PARENT_SCOPE)
endfunction()

# Fails when no source was checked (a wrong SOURCE_DIR would pass otherwise) or when there
# are violations, each on a line of its own after failure; else says passed.
function(end_check checked violations failure passed)
  if(checked EQUAL 0)
    message(FATAL_ERROR "no sources found under ${SOURCE_DIR}")
  endif()
  if(violations)
    message(FATAL_ERROR "${failure}:${violations}")
  endif()
  message(STATUS "${checked} sources ${passed}")
endfunction()
