# The documents' examples: every command block of the READMEs and of the manual pages'
# EXAMPLES, run in a scratch copy of the tree and compared with the output they show.
find_program(TRAVERSE_PYTHON3 python3)
find_program(TRAVERSE_GIT git)
if(NOT TRAVERSE_PYTHON3 OR NOT TRAVERSE_GIT OR NOT EXISTS ${PROJECT_SOURCE_DIR}/.git)
  message(WARNING "python3, git or the git checkout is missing: the documents' examples are not run")
  return()
endif()
add_test(NAME docs.examples
  COMMAND ${TRAVERSE_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/examples_test.py ${PROJECT_SOURCE_DIR}
    ${CMAKE_BINARY_DIR})
# It installs the build tree into a scratch prefix, which writes the install manifest there.
set_tests_properties(docs.examples PROPERTIES RESOURCE_LOCK build_tree_install TIMEOUT 600)
