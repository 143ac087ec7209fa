# SPDX-License-Identifier: MIT
# An executable that compiles in the engine of one library, the core objects
# and the library's own source, with VOX_LIB_<LIB> defined so that its
# sources pick that library's traits (tests/library_traits.h): the
# differential test, the render benchmark and the fuzz targets. Each library
# is one engine with global state, so such an executable holds exactly one.
function(vox_engine_executable name lib)
  set(objs $<TARGET_OBJECTS:voxcore>)
  if(NOT lib STREQUAL "blockvox")  # the libraries that read score files
    list(APPEND objs $<TARGET_OBJECTS:voxscore>)
  endif()
  add_executable(${name} ${ARGN} ${PROJECT_SOURCE_DIR}/${lib}/${lib}.cpp ${objs})
  string(TOUPPER ${lib} LIB)
  target_compile_definitions(${name} PRIVATE VOX_LIB_${LIB})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR}/tests)
  target_compile_options(${name} PRIVATE ${VOX_WARNINGS})
endfunction()
