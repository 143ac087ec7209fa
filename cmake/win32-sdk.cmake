# SPDX-License-Identifier: MIT
# Windows: a VERSIONINFO resource in each DLL, and the SDK for host authors
# (make win32-sdk): vox-win32-sdk-<version>.zip with the DLLs, the headers,
# a .def file per DLL and import libraries for MinGW (.dll.a, binutils'
# dlltool) and for the Microsoft toolchain (.lib, LLVM's dlltool).
#
# The DLLs export stdcall functions under their decorated names (wrtbin16@56)
# and data by plain names. A host that declares the function dllimport refers
# to __imp__wrtbin16@56; both import libraries map that to the export name
# wrtbin16@56 (the .def gives the name without the C underscore, and neither
# tool is told to kill the @n), and __imp__datapos to datapos.

include(${CMAKE_CURRENT_LIST_DIR}/winresource.cmake)
vox_version_resources(32)

find_program(VOX_DLLTOOL NAMES i686-w64-mingw32-dlltool)
find_program(VOX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
# The example's inputs are written by a small C program run on the build
# machine (tests/consumer/make_inputs.c, the packaging tests' inputs).
find_program(VOX_HOST_CC NAMES cc gcc clang)

# The SDK holds both architectures: x86 from this build, x64 from the 64-bit
# build named by VOX_WIN64_BUILD (its DLLs, .def files and import libraries),
# when there is one.
set(VOX_WIN64_BUILD "" CACHE PATH "The 64-bit Windows build whose DLLs join the SDK")
set(VOX_SDK_ARCHS x86)
if(VOX_WIN64_BUILD AND EXISTS ${VOX_WIN64_BUILD}/scorevox64.dll)
  list(APPEND VOX_SDK_ARCHS x64)
endif()

set(VOX_SDK_NAME vox-win32-sdk-${PROJECT_VERSION})
set(VOX_SDK_ZIP ${PROJECT_BINARY_DIR}/${VOX_SDK_NAME}.zip)
set(sdk ${PROJECT_BINARY_DIR}/sdk/${VOX_SDK_NAME})
file(GLOB VOX_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)
configure_file(${CMAKE_CURRENT_LIST_DIR}/README-WINDOWS.txt.in ${PROJECT_BINARY_DIR}/sdk/README-WINDOWS.txt @ONLY)
# The CMake package: one config for both architectures.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/sdk/voxConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
# The zip's entries carry the time of SOURCE_DATE_EPOCH when it is set at
# configure time, else the date of the release in debian/changelog: never
# the build's.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(VOX_SDK_MTIME $ENV{SOURCE_DATE_EPOCH})
else()
  file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog trailer REGEX "^ -- " LIMIT_COUNT 1)
  string(REGEX REPLACE "^ -- .*>  " "" VOX_SDK_MTIME "${trailer}")
endif()

set(example ${PROJECT_SOURCE_DIR}/tests/consumer)
set(steps
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${sdk} ${VOX_SDK_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sdk}/include ${sdk}/example ${sdk}/lib/cmake/vox
  COMMAND ${CMAKE_COMMAND} -E copy ${VOX_PUBLIC_HEADERS} ${sdk}/include
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/sdk/README-WINDOWS.txt ${sdk}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/LICENSE ${sdk}/LICENSE.txt
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_LIST_DIR}/voxConfig-windows.cmake ${sdk}/lib/cmake/vox/voxConfig.cmake
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/sdk/voxConfigVersion.cmake ${sdk}/lib/cmake/vox
  COMMAND ${CMAKE_COMMAND} -E copy ${example}/host.c ${example}/sdk-example/CMakeLists.txt ${sdk}/example
  COMMAND ${VOX_HOST_CC} -o ${PROJECT_BINARY_DIR}/sdk/make_inputs ${example}/make_inputs.c
  COMMAND ${CMAKE_COMMAND} -E chdir ${sdk}/example ${PROJECT_BINARY_DIR}/sdk/make_inputs)
set(deps ${VOX_PUBLIC_HEADERS} ${PROJECT_BINARY_DIR}/sdk/README-WINDOWS.txt ${PROJECT_SOURCE_DIR}/LICENSE
  ${CMAKE_CURRENT_LIST_DIR}/voxConfig-windows.cmake ${CMAKE_CURRENT_LIST_DIR}/sdk-zip.cmake
  ${CMAKE_CURRENT_LIST_DIR}/sdk-zip.py
  ${example}/host.c ${example}/sdk-example/CMakeLists.txt ${example}/make_inputs.c)
foreach(arch IN LISTS VOX_SDK_ARCHS)
  list(APPEND steps COMMAND ${CMAKE_COMMAND} -E make_directory ${sdk}/bin/${arch} ${sdk}/lib/${arch})
endforeach()
foreach(lib IN LISTS VOX_LIBRARIES)
  set(def ${CMAKE_CURRENT_LIST_DIR}/${lib}32.def)
  list(APPEND deps ${def} ${lib})
  list(APPEND steps
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${lib}> ${sdk}/bin/x86
    COMMAND ${CMAKE_COMMAND} -E copy ${def} ${sdk}/lib/x86
    # dlltool names the library's members and symbols after the output path:
    # written from its own folder, they depend on the file's name alone.
    COMMAND ${CMAKE_COMMAND} -E chdir ${sdk}/lib/x86 ${VOX_DLLTOOL} -d ${def} -D ${lib}32.dll -l lib${lib}32.dll.a
    COMMAND ${VOX_LLVM_DLLTOOL} -m i386 -d ${def} -D ${lib}32.dll -l ${sdk}/lib/x86/${lib}32.lib)
  if(x64 IN_LIST VOX_SDK_ARCHS)
    set(w64 ${VOX_WIN64_BUILD})
    list(APPEND deps ${w64}/${lib}64.dll ${w64}/lib${lib}64.dll.a ${w64}/${lib}64.def ${w64}/${lib}64.lib)
    list(APPEND steps
      COMMAND ${CMAKE_COMMAND} -E copy ${w64}/${lib}64.dll ${sdk}/bin/x64
      COMMAND ${CMAKE_COMMAND} -E copy ${w64}/lib${lib}64.dll.a ${w64}/${lib}64.def ${w64}/${lib}64.lib ${sdk}/lib/x64)
  endif()
endforeach()

if(VOX_DLLTOOL AND VOX_LLVM_DLLTOOL AND VOX_HOST_CC)
  add_custom_command(OUTPUT ${VOX_SDK_ZIP} ${steps}
    COMMAND ${CMAKE_COMMAND} -DSDK=${sdk} -DZIP=${VOX_SDK_ZIP} "-DMTIME=${VOX_SDK_MTIME}"
            -P ${CMAKE_CURRENT_LIST_DIR}/sdk-zip.cmake
    DEPENDS ${deps} VERBATIM)
  add_custom_target(win32-sdk ALL DEPENDS ${VOX_SDK_ZIP})
else()
  add_custom_target(win32-sdk
    COMMAND ${CMAKE_COMMAND} -E echo "win32-sdk needs i686-w64-mingw32-dlltool, llvm-dlltool (tools/install-deps.sh win32) and a C compiler for the build machine"
    COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
endif()

# Host programs built from the zip alone, run under Wine and compared with
# the Linux build (VOX_LINUX_BUILD, see tests/crosscheck).
find_program(VOX_CLANG NAMES clang clang-14)
find_program(VOX_LLD_LINK NAMES lld-link lld-link-14)
find_program(VOX_LLVM_READOBJ NAMES llvm-readobj llvm-readobj-14)
if(VOX_TESTS AND VOX_LINUX_BUILD AND VOX_WINE AND TARGET win32-sdk)
  # The x64 half runs under wine64, with the x86-64 MinGW compiler.
  find_program(VOX_WINE64 wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
  find_program(VOX_MINGW64_GCC NAMES x86_64-w64-mingw32-gcc-posix x86_64-w64-mingw32-gcc)
  add_test(NAME win32_sdk_hosts
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/consumer/win32-sdk.sh ${VOX_SDK_ZIP} ${VOX_LINUX_BUILD}
                   ${PROJECT_BINARY_DIR}/sdk-test ${VOX_WINE} ${CMAKE_C_COMPILER} ${VOX_OBJDUMP}
                   ${VOX_CLANG} ${VOX_LLD_LINK} ${VOX_LLVM_DLLTOOL} ${VOX_LLVM_READOBJ} ${CMAKE_COMMAND}
                   ${VOX_WINE64} ${VOX_MINGW64_GCC})
  set_tests_properties(win32_sdk_hosts PROPERTIES TIMEOUT 900)
endif()
