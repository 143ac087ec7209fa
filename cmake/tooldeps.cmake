# SPDX-License-Identifier: MIT
# Whether the vox command-line tool can be built here. The libraries need
# nothing; the tool needs libsndfile, libsamplerate and CLI11. When one is
# missing, the tool, the demo and their tests are left out with one line that
# names the Debian packages to install, and configuring goes on.
#
# Sets VOX_TOOL_DEPS_FOUND.
set(VOX_TOOL_DEPS_FOUND OFF)
set(vox_missing "")
set(vox_missing_debs "")

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(VOX_HAVE_SNDFILE QUIET sndfile)
  pkg_check_modules(VOX_HAVE_SAMPLERATE QUIET samplerate)
endif()
if(NOT PKG_CONFIG_FOUND)
  list(APPEND vox_missing pkg-config)
  list(APPEND vox_missing_debs pkg-config)
endif()
if(PKG_CONFIG_FOUND AND NOT VOX_HAVE_SNDFILE_FOUND)
  list(APPEND vox_missing libsndfile)
  list(APPEND vox_missing_debs libsndfile1-dev)
endif()
if(PKG_CONFIG_FOUND AND NOT VOX_HAVE_SAMPLERATE_FOUND)
  list(APPEND vox_missing libsamplerate)
  list(APPEND vox_missing_debs libsamplerate0-dev)
endif()

find_package(CLI11 CONFIG QUIET)
if(NOT TARGET CLI11::CLI11)
  find_path(VOX_CLI11_INCLUDE CLI/CLI.hpp)
  if(NOT VOX_CLI11_INCLUDE)
    list(APPEND vox_missing CLI11)
    list(APPEND vox_missing_debs libcli11-dev)
  endif()
endif()

if(vox_missing)
  list(JOIN vox_missing ", " vox_missing)
  list(JOIN vox_missing_debs " " vox_missing_debs)
  message(NOTICE "vox tool, demo and their tests SKIPPED: ${vox_missing} not found "
                 "(apt-get install ${vox_missing_debs}; -DVOX_TOOLS=OFF skips them on purpose)")
else()
  set(VOX_TOOL_DEPS_FOUND ON)
endif()
unset(vox_missing)
unset(vox_missing_debs)
