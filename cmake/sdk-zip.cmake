# SPDX-License-Identifier: MIT
# Packs the Windows SDK folder into its zip, the same bytes from every build
# of the same sources: text files get Windows line ends (CRLF), every file
# the same permissions, the entries a fixed order and a fixed time.
#   cmake -DSDK=<folder> -DZIP=<file.zip> -DMTIME=<date> -P sdk-zip.cmake
get_filename_component(parent ${SDK} DIRECTORY)
get_filename_component(name ${SDK} NAME)

file(GLOB_RECURSE texts LIST_DIRECTORIES false
  ${SDK}/*.txt ${SDK}/*.h ${SDK}/*.c ${SDK}/*.def ${SDK}/*.cmake)
foreach(f IN LISTS texts)
  file(READ ${f} text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${f} "${text}")
endforeach()

file(CHMOD_RECURSE ${SDK} FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
  DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${parent} ${SDK}/*)
list(SORT files)
list(JOIN files "\n" listing)
file(WRITE ${parent}/${name}.files "${listing}\n")
file(REMOVE ${ZIP})
# The zip's times are local times: UTC, whatever the build machine's zone.
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC
                        ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip --mtime=${MTIME} --files-from=${name}.files
  WORKING_DIRECTORY ${parent} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot write ${ZIP}")
endif()
