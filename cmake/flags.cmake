# SPDX-License-Identifier: Apache-2.0
# Compiler and linker flags, each only where the compiler and the target
# take it without complaint, so that one set of rules serves gcc and clang,
# x86 and ARM, glibc and other C libraries (and -Werror builds).
include(CheckCXXSourceCompiles)

# Whether a trivial program builds with `flags` given to the compiler
# (COMPILE) or the linker (LINK) without an error or a single warning:
# a flag that is merely ignored must not be added either.
function(multisum_check_flags result mode)
  set(CMAKE_REQUIRED_QUIET ON)
  if(mode STREQUAL "COMPILE")
    string(JOIN " " CMAKE_REQUIRED_FLAGS ${ARGN})
  else()
    set(CMAKE_REQUIRED_LINK_OPTIONS ${ARGN})
  endif()
  check_cxx_source_compiles("int main() { return 0; }" ${result}
    FAIL_REGEX "[Ww]arning|unused|[Uu]nrecogni[sz]ed|[Uu]nknown|not supported")
endfunction()

# Adds each option of `mode` (COMPILE or LINK) that passes
# multisum_check_flags and that the caller's flags (CXXFLAGS, LDFLAGS, as
# dpkg-buildflags gives them) lack, so that none comes twice.
function(multisum_add_options_if_taken mode)
  set(given " ${CMAKE_CXX_FLAGS} ")
  if(mode STREQUAL "LINK")
    set(given " ${CMAKE_EXE_LINKER_FLAGS} ")
  endif()
  foreach(flag IN LISTS ARGN)
    string(MAKE_C_IDENTIFIER "MULTISUM_${mode}_TAKES${flag}" var)
    multisum_check_flags(${var} ${mode} ${flag})
    string(FIND "${given}" " ${flag} " at)
    if(NOT ${var} OR at GREATER -1)
      continue()
    elseif(mode STREQUAL "COMPILE")
      add_compile_options(${flag})
    else()
      add_link_options(${flag})
    endif()
  endforeach()
endfunction()

# The C library: only glibc is known to link fully static, and the fault
# injection tests preload a shim written against glibc.
check_cxx_source_compiles("
#include <cstddef>
#ifndef __GLIBC__
#error not glibc
#endif
int main() { return 0; }" MULTISUM_GLIBC)

# Files past 2 GiB and inode numbers past 32 bits need the 64-bit file
# interface on 32-bit systems; the sources refuse to compile without it
# (pathutil/large_files.h).
add_compile_definitions(_FILE_OFFSET_BITS=64)

# Warnings and hardening that cost nothing measurable. A caller's own
# fortification (from CXXFLAGS or the compiler's defaults) is kept when it
# is at least level 2; a lower one is replaced rather than redefined.
function(multisum_add_flags)
  multisum_add_options_if_taken(COMPILE -Wall -Wextra -fstack-protector-strong -fcf-protection)
  string(TOUPPER "${CMAKE_BUILD_TYPE}" config)
  set(CMAKE_REQUIRED_FLAGS "-O2 ${CMAKE_CXX_FLAGS_${config}}")
  set(CMAKE_REQUIRED_QUIET ON)
  check_cxx_source_compiles("
#include <cstdio>
#if !defined(_FORTIFY_SOURCE) || _FORTIFY_SOURCE < 2
#error not fortified enough
#endif
int main() { return 0; }" MULTISUM_CALLER_FORTIFIES)
  if(NOT MULTISUM_CALLER_FORTIFIES)
    # Fortification needs optimisation, which Debug builds lack.
    add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE>"
                        "$<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>")
  endif()
  multisum_add_options_if_taken(LINK -Wl,-z,relro -Wl,-z,now -Wl,-z,noexecstack)
  # Where the sources and the build lie must not show in the program (in
  # file names the compiler writes into it), so that two builds of one
  # commit in two folders give the same bytes. The build folder's mapping
  # comes last, which gcc and clang try first: it may lie inside the sources.
  multisum_check_flags(MULTISUM_CXX_TAKES_file_prefix_map COMPILE -ffile-prefix-map=/old=new)
  if(MULTISUM_CXX_TAKES_file_prefix_map)
    multisum_add_options_if_taken(COMPILE "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.")
    add_compile_options("-ffile-prefix-map=${PROJECT_BINARY_DIR}=build")
  endif()
  # Position independence. "-no-pie" and "-pie" only mean something to an
  # executable linked against shared libraries: clang warns that they are
  # unused beside -shared or -static (targets marked MULTISUM_FULLY_STATIC).
  set(dynamic_executable
      "$<AND:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>,$<NOT:$<BOOL:$<TARGET_PROPERTY:MULTISUM_FULLY_STATIC>>>>")
  if(MULTISUM_LINK STREQUAL "static")
    multisum_add_options_if_taken(COMPILE -fno-pie)
    multisum_check_flags(MULTISUM_LD_TAKES_no_pie LINK -no-pie)
    if(MULTISUM_LD_TAKES_no_pie)
      add_link_options("$<${dynamic_executable}:-no-pie>")
    endif()
  else()
    multisum_add_options_if_taken(COMPILE -fPIE)
    multisum_check_flags(MULTISUM_LD_TAKES_pie LINK -pie)
    if(MULTISUM_LINK STREQUAL "shared" AND MULTISUM_LD_TAKES_pie)
      add_link_options("$<${dynamic_executable}:-pie>")
    endif()
  endif()
endfunction()
