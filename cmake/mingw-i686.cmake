# Cross-building the 32-bit Windows program with Debian's MinGW-w64 toolchain
# (packages g++-mingw-w64-i686 and binutils-mingw-w64-i686):
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KAVORINE_MINGW_PREFIX i686-w64-mingw32)
# The win32 thread model: nothing in the program uses threads, and this way no
# winpthread library is linked in.
set(CMAKE_C_COMPILER ${KAVORINE_MINGW_PREFIX}-gcc-win32)
set(CMAKE_CXX_COMPILER ${KAVORINE_MINGW_PREFIX}-g++-win32)
set(CMAKE_RC_COMPILER ${KAVORINE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KAVORINE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The unit tests run on the build machine, not here.
set(BUILD_TESTING OFF CACHE BOOL "Build the tests" FORCE)
