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

# The resource is compiled on its own: the libraries' compile options are
# for the C++ compiler, not for windres.
foreach(lib IN LISTS VOX_LIBRARIES)
  set(VOX_RC_NAME ${lib}32)
  set(VOX_RC_DESCRIPTION ${VOX_DESCRIPTION_${lib}})
  set(rc ${PROJECT_BINARY_DIR}/rc/${lib}32.rc)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/version.rc.in ${rc} @ONLY)
  add_custom_command(OUTPUT ${rc}.o
    COMMAND ${CMAKE_RC_COMPILER} --preprocessor=${CMAKE_C_COMPILER} --preprocessor-arg=-E
            --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED -O coff -i ${rc} -o ${rc}.o
    DEPENDS ${rc} VERBATIM)
  target_sources(${lib} PRIVATE ${rc}.o)
endforeach()

find_program(VOX_DLLTOOL NAMES i686-w64-mingw32-dlltool)
find_program(VOX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)

set(VOX_SDK_NAME vox-win32-sdk-${PROJECT_VERSION})
set(VOX_SDK_ZIP ${PROJECT_BINARY_DIR}/${VOX_SDK_NAME}.zip)
set(sdk ${PROJECT_BINARY_DIR}/sdk/${VOX_SDK_NAME})
file(GLOB VOX_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)
configure_file(${CMAKE_CURRENT_LIST_DIR}/README-WINDOWS.txt.in ${PROJECT_BINARY_DIR}/sdk/README-WINDOWS.txt @ONLY)

set(steps
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${sdk} ${VOX_SDK_ZIP}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${sdk}/bin ${sdk}/include ${sdk}/lib ${sdk}/example
  COMMAND ${CMAKE_COMMAND} -E copy ${VOX_PUBLIC_HEADERS} ${sdk}/include
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_BINARY_DIR}/sdk/README-WINDOWS.txt ${sdk}
  COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/tests/consumer/host.c ${sdk}/example)
set(deps ${VOX_PUBLIC_HEADERS} ${PROJECT_BINARY_DIR}/sdk/README-WINDOWS.txt ${PROJECT_SOURCE_DIR}/tests/consumer/host.c)
foreach(lib IN LISTS VOX_LIBRARIES)
  set(def ${CMAKE_CURRENT_LIST_DIR}/${lib}32.def)
  list(APPEND deps ${def} ${lib})
  list(APPEND steps
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${lib}> ${sdk}/bin
    COMMAND ${CMAKE_COMMAND} -E copy ${def} ${sdk}/lib
    COMMAND ${VOX_DLLTOOL} -d ${def} -D ${lib}32.dll -l ${sdk}/lib/lib${lib}32.dll.a
    COMMAND ${VOX_LLVM_DLLTOOL} -m i386 -d ${def} -D ${lib}32.dll -l ${sdk}/lib/${lib}32.lib)
endforeach()

if(VOX_DLLTOOL AND VOX_LLVM_DLLTOOL)
  add_custom_command(OUTPUT ${VOX_SDK_ZIP} ${steps}
    COMMAND ${CMAKE_COMMAND} -E tar cf ${VOX_SDK_ZIP} --format=zip ${VOX_SDK_NAME}
    WORKING_DIRECTORY ${PROJECT_BINARY_DIR}/sdk
    DEPENDS ${deps} VERBATIM)
  add_custom_target(win32-sdk ALL DEPENDS ${VOX_SDK_ZIP})
else()
  add_custom_target(win32-sdk
    COMMAND ${CMAKE_COMMAND} -E echo "win32-sdk needs i686-w64-mingw32-dlltool and llvm-dlltool (tools/install-deps.sh win32)"
    COMMAND ${CMAKE_COMMAND} -E false VERBATIM)
endif()

# Host programs built from the zip alone, run under Wine and compared with
# the Linux build (VOX_LINUX_BUILD, see tests/crosscheck).
find_program(VOX_CLANG NAMES clang clang-14)
find_program(VOX_LLD_LINK NAMES lld-link lld-link-14)
find_program(VOX_LLVM_READOBJ NAMES llvm-readobj llvm-readobj-14)
if(VOX_TESTS AND VOX_LINUX_BUILD AND VOX_WINE AND TARGET win32-sdk)
  add_test(NAME win32_sdk_hosts
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/consumer/win32-sdk.sh ${VOX_SDK_ZIP} ${VOX_LINUX_BUILD}
                   ${PROJECT_BINARY_DIR}/sdk-test ${VOX_WINE} ${CMAKE_C_COMPILER} ${VOX_OBJDUMP}
                   ${VOX_CLANG} ${VOX_LLD_LINK} ${VOX_LLVM_DLLTOOL} ${VOX_LLVM_READOBJ})
  set_tests_properties(win32_sdk_hosts PROPERTIES TIMEOUT 300)
endif()
