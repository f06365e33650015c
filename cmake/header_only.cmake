# CLI11 and nlohmann-json are header-only Debian packages. Their headers are linked into a
# directory of their own, so that a cross build can use them without the host's /usr/include.
find_path(TRAVERSE_CLI11_INCLUDE_DIR CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
find_path(TRAVERSE_JSON_INCLUDE_DIR nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH REQUIRED)
set(TRAVERSE_HEADER_ONLY_DIR ${CMAKE_BINARY_DIR}/header-only)
file(MAKE_DIRECTORY ${TRAVERSE_HEADER_ONLY_DIR})
file(CREATE_LINK ${TRAVERSE_CLI11_INCLUDE_DIR}/CLI ${TRAVERSE_HEADER_ONLY_DIR}/CLI SYMBOLIC)
file(CREATE_LINK ${TRAVERSE_JSON_INCLUDE_DIR}/nlohmann ${TRAVERSE_HEADER_ONLY_DIR}/nlohmann
  SYMBOLIC)
add_library(header_only_libraries INTERFACE)
target_include_directories(header_only_libraries SYSTEM INTERFACE ${TRAVERSE_HEADER_ONLY_DIR})
