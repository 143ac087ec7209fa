# SPDX-License-Identifier: MIT
# Packs the Windows SDK folder into its zip, the same bytes from every build
# of the same sources: text files get Windows line ends (CRLF); sdk-zip.py
# gives the entries a sorted order, one time and one set of permissions, and
# no extra fields (an archiver's would carry each file's access time).
#   cmake -DSDK=<folder> -DZIP=<file.zip> -DMTIME=<epoch or date> -P sdk-zip.cmake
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
find_program(PYTHON3 python3 HINTS /usr/bin REQUIRED)
execute_process(COMMAND ${PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/sdk-zip.py ${ZIP} ${parent} ${parent}/${name}.files ${MTIME}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cannot write ${ZIP}")
endif()
