# SPDX-License-Identifier: MIT
# What the Linux cross-builds share (included by cmake/<triplet>.cmake, which
# sets VOX_CROSS_TRIPLET, CMAKE_SYSTEM_PROCESSOR and VOX_CROSS_QEMU): Debian's
# cross compilers, the target's own libraries and headers only, and the
# tests' programs run under qemu-user with the target's C library.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VOX_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${VOX_CROSS_TRIPLET}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${VOX_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_LIBRARY_ARCHITECTURE ${VOX_CROSS_TRIPLET})
# pkg-config finds the target's packages (Debian's multiarch folders), not
# the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VOX_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VOX_CROSS_QEMU} -L /usr/${VOX_CROSS_TRIPLET})
