# SPDX-License-Identifier: MIT
# The distribution's hardening on every Linux build, so that the tests and
# the benchmarks measure what the packages ship: the flags that
# dpkg-buildflags adds with hardening=+all over hardening=-all (stack
# protector, fortified C library calls, format checks, RELRO and immediate
# binding; the compiler already makes PIE executables). The optimisation
# level stays the build type's. Not in the sanitizer and fuzz builds, whose
# runtimes replace the checked functions, nor on Windows or WebAssembly.
# Debian 12's dpkg stops there; its next release adds stack clash protection
# and branch protection (x86's control-flow protection, ARM's branch
# protection) to hardening=+all, and hardening-check asks for them, so they
# are added here where the compiler has them. The Debian package build gets
# the same set: dpkg-buildflags' own from debhelper, doubled here harmlessly.
option(VOX_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" ON)

function(vox_buildflags var name hardening)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=${hardening}
            ${VOX_DPKG_BUILDFLAGS} --get ${name}
    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-buildflags --get ${name} failed")
  endif()
  separate_arguments(flags UNIX_COMMAND "${flags}")
  set(${var} ${flags} PARENT_SCOPE)
endfunction()

# The flags of NAME that hardening adds.
function(vox_hardening_flags var name)
  vox_buildflags(with ${name} +all)
  vox_buildflags(without ${name} -all)
  list(REMOVE_ITEM with ${without})
  set(${var} ${with} PARENT_SCOPE)
endfunction()

if(VOX_HARDENING AND NOT WIN32 AND NOT EMSCRIPTEN AND NOT VOX_FUZZ AND NOT VOX_SANITIZE)
  find_program(VOX_DPKG_BUILDFLAGS dpkg-buildflags)
  if(VOX_DPKG_BUILDFLAGS)
    vox_hardening_flags(cppflags CPPFLAGS)
    vox_hardening_flags(cflags CFLAGS)
    vox_hardening_flags(cxxflags CXXFLAGS)
    vox_hardening_flags(ldflags LDFLAGS)
    include(CheckCCompilerFlag)
    if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|x86|i[3-6]86)$")
      set(extra -fstack-clash-protection -fcf-protection)
    elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
      set(extra -fstack-clash-protection -mbranch-protection=standard)
    endif()
    foreach(flag IN LISTS extra)
      string(MAKE_C_IDENTIFIER "VOX_HAVE${flag}" have)
      check_c_compiler_flag(${flag} ${have})
      if(${have} AND NOT flag IN_LIST cflags)
        list(APPEND cflags ${flag})
        list(APPEND cxxflags ${flag})
      endif()
    endforeach()
    # _FORTIFY_SOURCE needs the optimiser; a Debug build would only warn.
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:${cppflags}>"
                        "$<$<COMPILE_LANGUAGE:C>:${cflags}>" "$<$<COMPILE_LANGUAGE:CXX>:${cxxflags}>")
    add_link_options(${ldflags})
    string(JOIN " " shown ${cppflags} ${cxxflags} ${ldflags})
    message(STATUS "vox: hardening flags from dpkg-buildflags: ${shown}")
  else()
    message(STATUS "vox: no dpkg-buildflags (dpkg-dev), built without the distribution's hardening flags")
  endif()
endif()
