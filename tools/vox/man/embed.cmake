# SPDX-License-Identifier: MIT
# Writes the man pages' sources into a C++ header for `vox help`:
#   cmake -DOUT=header -DPAGES="name=file,..." -P embed.cmake
set(text "// Generated from the man pages' sources by embed.cmake; do not edit.\n#pragma once\n")
string(REPLACE "," ";" PAGES "${PAGES}")
foreach(pair ${PAGES})
  string(REPLACE "=" ";" parts "${pair}")
  list(GET parts 0 name)
  list(GET parts 1 file)
  file(READ "${file}" body)
  string(APPEND text "inline constexpr const char* ${name} = R\"vox(${body})vox\";\n")
endforeach()
file(WRITE "${OUT}.tmp" "${text}")
execute_process(COMMAND ${CMAKE_COMMAND} -E copy_if_different "${OUT}.tmp" "${OUT}")
