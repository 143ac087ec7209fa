# SPDX-License-Identifier: MIT
# A VERSIONINFO resource in each DLL (shown in the file's properties and read
# by installers), named <lib><bits>.dll. The resource is compiled on its own:
# the libraries' compile options are for the C++ compiler, not for windres.
function(vox_version_resources bits)
  foreach(lib IN LISTS VOX_LIBRARIES)
    set(VOX_RC_NAME ${lib}${bits})
    set(VOX_RC_DESCRIPTION ${VOX_DESCRIPTION_${lib}})
    set(rc ${PROJECT_BINARY_DIR}/rc/${lib}${bits}.rc)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in ${rc} @ONLY)
    add_custom_command(OUTPUT ${rc}.o
      COMMAND ${CMAKE_RC_COMPILER} --preprocessor=${CMAKE_C_COMPILER} --preprocessor-arg=-E
              --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED -O coff -i ${rc} -o ${rc}.o
      DEPENDS ${rc} VERBATIM)
    target_sources(${lib} PRIVATE ${rc}.o)
  endforeach()
endfunction()
