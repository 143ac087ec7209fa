# SPDX-License-Identifier: MIT
# vox_soname(VAR NAME LIBRARIES): the SONAME of the library lib<NAME>.so among
# LIBRARIES (full paths, as pkg-config's search gives them), read with objdump.
function(vox_soname var name libraries)
  foreach(path ${libraries})
    get_filename_component(file ${path} NAME)
    if(file MATCHES "^lib${name}\\.")
      execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${path} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
      if(rc EQUAL 0 AND dump MATCHES "SONAME +([^ \r\n]+)")
        set(${var} ${CMAKE_MATCH_1} PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
  message(FATAL_ERROR "cannot find the SONAME of lib${name} among: ${libraries}")
endfunction()
