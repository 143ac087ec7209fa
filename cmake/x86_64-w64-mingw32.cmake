# SPDX-License-Identifier: MIT
# Cross-build for 64-bit Windows with the MinGW-w64 posix-thread compilers:
# scorevox64.dll, blockvox64.dll, dryvox64.dll.
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(CMAKE_C_COMPILER   x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Tests whose command is one of our executables run under Wine's 64-bit
# loader (the plain wine command prefers the 32-bit one).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
