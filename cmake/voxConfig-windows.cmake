# SPDX-License-Identifier: MIT
# The vox engine DLLs for a CMake project on Windows: find_package(vox) with
# CMAKE_PREFIX_PATH (or vox_DIR) naming the SDK's folder gives the imported
# targets vox::scorevox, vox::blockvox and vox::dryvox for the architecture
# being built, x86 (scorevox32.dll) or x64 (scorevox64.dll), each with its
# header folder, its import library (MinGW's libNAME.dll.a, or NAME.lib for
# the Microsoft toolchain and clang targeting it) and its DLL.
get_filename_component(_vox_sdk "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(_vox_arch x64)
  set(_vox_bits 64)
else()
  set(_vox_arch x86)
  set(_vox_bits 32)
endif()
if(NOT EXISTS "${_vox_sdk}/bin/${_vox_arch}")
  set(vox_FOUND FALSE)
  set(vox_NOT_FOUND_MESSAGE "this vox SDK has no ${_vox_arch} DLLs (${_vox_sdk}/bin/${_vox_arch})")
  return()
endif()
if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC"
   OR CMAKE_C_COMPILER_TARGET MATCHES "msvc" OR CMAKE_CXX_COMPILER_TARGET MATCHES "msvc")
  set(_vox_implib "%NAME%.lib")
else()
  set(_vox_implib "lib%NAME%.dll.a")
endif()
foreach(_vox_lib scorevox blockvox dryvox)
  if(NOT TARGET vox::${_vox_lib})
    set(_vox_name ${_vox_lib}${_vox_bits})
    string(REPLACE "%NAME%" "${_vox_name}" _vox_file "${_vox_implib}")
    add_library(vox::${_vox_lib} SHARED IMPORTED)
    set_target_properties(vox::${_vox_lib} PROPERTIES
      IMPORTED_LOCATION "${_vox_sdk}/bin/${_vox_arch}/${_vox_name}.dll"
      IMPORTED_IMPLIB "${_vox_sdk}/lib/${_vox_arch}/${_vox_file}"
      INTERFACE_INCLUDE_DIRECTORIES "${_vox_sdk}/include")
  endif()
endforeach()
unset(_vox_sdk)
unset(_vox_arch)
unset(_vox_bits)
unset(_vox_implib)
unset(_vox_lib)
unset(_vox_name)
unset(_vox_file)
