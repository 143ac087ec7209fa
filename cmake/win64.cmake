# SPDX-License-Identifier: MIT
# 64-bit Windows: a VERSIONINFO resource in each DLL (scorevox64.dll,
# blockvox64.dll, dryvox64.dll), and next to the DLLs a .def file per DLL
# and import libraries for MinGW (lib<name>64.dll.a, binutils' dlltool) and
# for the Microsoft toolchain (<name>64.lib, LLVM's dlltool). On x64 every
# export has its plain name: __imp_wrtbin16 maps to wrtbin16, __imp_datapos
# to datapos.
include(${CMAKE_CURRENT_LIST_DIR}/winresource.cmake)
vox_version_resources(64)

find_program(VOX_DLLTOOL64 NAMES x86_64-w64-mingw32-dlltool)
find_program(VOX_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
set(implibs)
foreach(lib IN LISTS VOX_LIBRARIES)
  set(def ${CMAKE_CURRENT_LIST_DIR}/${lib}64.def)
  set(out ${PROJECT_BINARY_DIR}/lib${lib}64.dll.a ${PROJECT_BINARY_DIR}/${lib}64.def)
  set(steps COMMAND ${CMAKE_COMMAND} -E copy ${def} ${PROJECT_BINARY_DIR}
            # Written from its folder: dlltool names the members and symbols
            # after the output path, which then holds no build folder.
            COMMAND ${CMAKE_COMMAND} -E chdir ${PROJECT_BINARY_DIR}
                    ${VOX_DLLTOOL64} -d ${def} -D ${lib}64.dll -l lib${lib}64.dll.a)
  if(VOX_LLVM_DLLTOOL)
    list(APPEND out ${PROJECT_BINARY_DIR}/${lib}64.lib)
    list(APPEND steps COMMAND ${VOX_LLVM_DLLTOOL} -m i386:x86-64 -d ${def} -D ${lib}64.dll
                              -l ${PROJECT_BINARY_DIR}/${lib}64.lib)
  endif()
  add_custom_command(OUTPUT ${out} ${steps} DEPENDS ${def} VERBATIM)
  list(APPEND implibs ${out})
endforeach()
add_custom_target(win64-implibs ALL DEPENDS ${implibs})
