# SPDX-License-Identifier: MIT
# Debian packages through CPack (make deb): libvox1 with the three shared
# libraries, libvox-dev with the headers, namelinks, CMake package and
# pkg-config files, and vox with the command-line tool and its man pages.
# Descriptions: the first line is the synopsis, CPack indents the rest.
# Each declares what it really needs: the libraries' and the tool's shared
# library dependencies come from dpkg-shlibdeps; the tool loads the engine
# libraries at run time, which no scan can see, so it names libvox1.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vox)
set(CPACK_PACKAGE_VENDOR "vox")
set(CPACK_PACKAGE_CONTACT "vox developers <vox@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Stripped, as Debian ships binaries (the dynamic symbols stay).
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/deb)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING IGNORE)
set(CPACK_COMPONENTS_ALL lib dev)
if(TARGET vox)
  list(APPEND CPACK_COMPONENTS_ALL tool)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(vox_libpkg libvox${PROJECT_VERSION_MAJOR})
set(vox_exact "${vox_libpkg} (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_LIB_PACKAGE_NAME ${vox_libpkg})
set(CPACK_DEBIAN_LIB_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_LIB_DESCRIPTION "vox wavetable synthesis engine: shared libraries
scorevox plays a score file with a multi-tap echo and transposition,
blockvox plays score blocks handed in per call with echo, dryvox plays a
score file without echo. Each renders 16-bit mono phrases, bit for bit
as specified.")
# A shlibs file for packages built against these libraries, and the
# ldconfig trigger.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libvox-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS ${vox_exact})
set(CPACK_DEBIAN_DEV_DESCRIPTION "vox wavetable synthesis engine: development files
The C headers of scorevox, blockvox and dryvox, the CMake package (vox,
with the targets vox::scorevox, vox::blockvox and vox::dryvox) and the
pkg-config files scorevox.pc, blockvox.pc and dryvox.pc.")

set(CPACK_DEBIAN_TOOL_PACKAGE_NAME vox)
# vox loads libsndfile and libsamplerate when it first reads audio, where
# dpkg-shlibdeps cannot see them: the versions are those that the packages'
# symbol files give for the functions vox uses.
set(CPACK_DEBIAN_TOOL_PACKAGE_DEPENDS "${vox_exact}, libsndfile1 (>= 1.0.20), libsamplerate0 (>= 0.1.7)")
set(CPACK_DEBIAN_TOOL_DESCRIPTION "vox wavetable synthesis engine: command-line host and tools
vox renders scores through the engine libraries and converts scores,
banks and background recordings to and from readable text.")

include(CPack)
