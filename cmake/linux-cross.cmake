# Cross-building for another Linux processor with Debian's cross compilers, included by the
# toolchain file of each processor after it sets TRAVERSE_CROSS_PREFIX and the processor.
# The program is linked statically, so that it runs without the target's libraries: under
# qemu-user, or natively where the system runs such programs.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TRAVERSE_CROSS_PREFIX}-gcc)
set(CMAKE_CXX_COMPILER ${TRAVERSE_CROSS_PREFIX}-g++)

set(CMAKE_FIND_ROOT_PATH /usr/${TRAVERSE_CROSS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
