# Writes one manual page as HTML with mandoc: cmake -DMANDOC=... -DPAGE=... -DOUTPUT=...
# -P manual-html.cmake. A reference to another page links to its file beside this one.
execute_process(COMMAND ${MANDOC} -T html -O man=%N.%S.html ${PAGE}
  OUTPUT_FILE ${OUTPUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "mandoc cannot write ${PAGE} as HTML")
endif()
