# SPDX-License-Identifier: MIT
# What a host author gets: versioned libraries, install rules with the
# distribution's directories, a CMake package (vox::scorevox, vox::blockvox,
# vox::dryvox), pkg-config files and, for Windows, version resources and the
# SDK zip. The Debian packages are built from debian/ (make deb).
# PROJECT_VERSION is the one version.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(VOX_LIBRARIES scorevox blockvox dryvox)
set(VOX_DESCRIPTION_scorevox "vox wavetable synthesis engine: plays a score file with echo and transposition")
set(VOX_DESCRIPTION_blockvox "vox wavetable synthesis engine: plays score blocks handed in per call, with echo")
set(VOX_DESCRIPTION_dryvox "vox wavetable synthesis engine: plays a score file without echo")
# Installed, the headers live in a folder of their own; hosts still write
# #include "scorevox.h" (or <vox/scorevox.h>).
set(VOX_INSTALL_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/vox)
set(VOX_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/vox)

foreach(lib IN LISTS VOX_LIBRARIES)
  target_include_directories(${lib} INTERFACE
    $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/include>
    $<INSTALL_INTERFACE:${VOX_INSTALL_INCLUDEDIR}>)
  if(NOT WIN32)
    # Hosts need no special flags: the header's declarations keep a PIE or
    # position-dependent host from copying the engine variables (voxdefs.h).
    set_target_properties(${lib} PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
  endif()
endforeach()

if(WIN32 AND VOX_WIN_BITS EQUAL 64)
  include(${CMAKE_CURRENT_LIST_DIR}/win64.cmake)
  return()
elseif(WIN32)
  include(${CMAKE_CURRENT_LIST_DIR}/win32-sdk.cmake)
  return()
endif()

# The tool finds the libraries by their SONAME once installed.
if(TARGET voxtool)
  target_compile_definitions(voxtool PRIVATE VOX_SOVERSION="${PROJECT_VERSION_MAJOR}")
endif()

# Components: lib (the shared libraries), dev (headers, namelinks, CMake and
# pkg-config files), tool (vox and its man pages: the tool's own install rules
# land there by default, see the root).
install(TARGETS ${VOX_LIBRARIES} EXPORT voxTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT lib NAMELINK_COMPONENT dev)
file(GLOB VOX_PUBLIC_HEADERS CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/include/*.h)
install(FILES ${VOX_PUBLIC_HEADERS} DESTINATION ${VOX_INSTALL_INCLUDEDIR} COMPONENT dev)

install(EXPORT voxTargets NAMESPACE vox:: DESTINATION ${VOX_INSTALL_CMAKEDIR} COMPONENT dev)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/voxConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/voxConfig.cmake INSTALL_DESTINATION ${VOX_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/voxConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/voxConfig.cmake ${PROJECT_BINARY_DIR}/package/voxConfigVersion.cmake
  DESTINATION ${VOX_INSTALL_CMAKEDIR} COMPONENT dev)

# pkg-config files, written at install time so that they name the prefix the
# files are really installed under (cmake --install --prefix, make install
# PREFIX=..., CPack).
foreach(lib IN LISTS VOX_LIBRARIES)
  set(pc ${PROJECT_BINARY_DIR}/package/${lib}.pc)
  install(CODE "
    set(VOX_PC_NAME \"${lib}\")
    set(VOX_PC_DESCRIPTION \"${VOX_DESCRIPTION_${lib}}\")
    set(VOX_PC_VERSION \"${PROJECT_VERSION}\")
    set(VOX_PC_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(VOX_PC_INCLUDEDIR \"${VOX_INSTALL_INCLUDEDIR}\")
    configure_file(\"${CMAKE_CURRENT_LIST_DIR}/vox.pc.in\" \"${pc}\" @ONLY)
    " COMPONENT dev)
  install(FILES ${pc} DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT dev)
endforeach()

# A host author's view of the install: find_package and pkg-config. Not in
# the sanitizer build, whose libraries need the sanitizer runtime loaded first.
if(VOX_TESTS AND NOT VOX_SANITIZE)
  add_subdirectory(${PROJECT_SOURCE_DIR}/tests/consumer ${PROJECT_BINARY_DIR}/tests/consumer)
endif()
