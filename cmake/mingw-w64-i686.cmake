# Cross-compiles for 32-bit Windows with the mingw-w64 compiler (Debian:
# g++-mingw-w64-i686). The windows-x86 preset runs its tests under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

# The compiler of the POSIX thread model: its standard library has the
# std::mutex that GoogleTest needs. C is for GoogleTest's own checks.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)

# Libraries and headers come from the target's tree, programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program links the compiler's runtime in, so that it runs with nothing
# beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
