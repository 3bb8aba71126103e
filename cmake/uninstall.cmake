# SPDX-License-Identifier: Apache-2.0
# Removes what `cmake --install` installed: every file in install_manifest.txt
# (the program, its nine command names, the man page) and then the
# directories of the program's own that are left empty, and nothing else.
# Usage: cmake -DMANIFEST=<build>/install_manifest.txt -P uninstall.cmake
# DESTDIR, as for the install, puts the paths under a staging directory.

cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} is missing (run cmake --install first)")
endif()
file(STRINGS "${MANIFEST}" installed)

set(parents "")
foreach(listed IN LISTS installed)
  set(path "$ENV{DESTDIR}${listed}")
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    message(STATUS "Kept directory ${path}")
  elseif(EXISTS "${path}" OR IS_SYMLINK "${path}")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
      message(FATAL_ERROR "Could not remove ${path}")
    endif()
    get_filename_component(parent "${path}" DIRECTORY)
    list(APPEND parents "${parent}")
  else()
    message(STATUS "Already gone: ${path}")
  endif()
endforeach()

# A directory is the program's own when it is named multisum or lies right in
# one (lib/multisum and lib/multisum/bin): such a directory, once empty, is
# removed; bin, share/man and the prefix are shared with others and stay.
list(REMOVE_DUPLICATES parents)
foreach(dir IN LISTS parents)
  while(TRUE)
    get_filename_component(name "${dir}" NAME)
    get_filename_component(up "${dir}" DIRECTORY)
    get_filename_component(up_name "${up}" NAME)
    if(NOT (name STREQUAL "multisum" OR up_name STREQUAL "multisum") OR NOT IS_DIRECTORY "${dir}")
      break()
    endif()
    file(GLOB entries "${dir}/*" "${dir}/.*")
    if(entries)
      break()
    endif()
    message(STATUS "Removing empty directory ${dir}")
    file(REMOVE_RECURSE "${dir}")
    set(dir "${up}")
  endwhile()
endforeach()
