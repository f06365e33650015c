# The program and the companion tools reach record I/O only through its public headers.
add_test(NAME boundaries.public_recordio_headers
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -P ${CMAKE_CURRENT_LIST_DIR}/check_includes.cmake)
# Each layer includes only the layers below it; system headers stay inside the seams.
add_test(NAME boundaries.layers
         COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
                 -P ${CMAKE_CURRENT_LIST_DIR}/check_layers.cmake)
