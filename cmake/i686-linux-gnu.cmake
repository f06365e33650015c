# Cross-building for 32-bit x86 Linux, with its x87 arithmetic, with Debian's
# g++-i686-linux-gnu.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TRAVERSE_CROSS_PREFIX i686-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
