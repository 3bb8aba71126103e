# SPDX-License-Identifier: Apache-2.0
# Removes what the last `cmake --install` made, as its record lists it
# (install_record.cmake): each file only while it is still the very file
# installed (same inode, same SHA-256), in a directory that still resolves
# where it did at install time and, for a file under the prefix, inside the
# prefix; then the program's own directories once empty. Anything else is
# kept and named, and the run then fails.
# Usage: cmake -DRECORD=<build>/install_record.txt -P uninstall.cmake
# DESTDIR may be given again, as for the install; the record knows it anyway.
#
# Paths may hold ";", brackets, "*" and "?": they are never kept in CMake
# lists, never used as patterns, and the record is split into lines by hand.

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/install_record.cmake")

if(NOT EXISTS "${RECORD}")
  message(FATAL_ERROR "Nothing to uninstall: ${RECORD} is missing (run cmake --install first)")
endif()
multisum_read_record("${RECORD}" "nothing removed")
set(destdir_given "${record_destdir_given}")
set(destdir "${record_destdir}")
set(prefix "${record_prefix}")
set(entries "${record_entries}")

# A DESTDIR given again must be the install's: a relative one is taken as it
# was then (against the working directory of `cmake --install`, which the
# uninstall target does not run in).
set(destdir_now "$ENV{DESTDIR}")
if(NOT destdir_now STREQUAL "" AND NOT destdir_now STREQUAL destdir_given)
  set(same FALSE)
  if(IS_ABSOLUTE "${destdir_now}" AND IS_DIRECTORY "${destdir_now}" AND IS_DIRECTORY "${destdir}")
    file(REAL_PATH "${destdir_now}" now_real)
    file(REAL_PATH "${destdir}" then_real)
    if(now_real STREQUAL then_real)
      set(same TRUE)
    endif()
  endif()
  if(NOT same)
    message(FATAL_ERROR "DESTDIR=${destdir_now} is not where the install went "
                        "(DESTDIR=${destdir_given}, that is ${destdir}): nothing removed")
  endif()
endif()
if(NOT destdir STREQUAL "")
  message(STATUS "Uninstalling from ${prefix} (DESTDIR ${destdir})")
endif()

# The prefix as it resolves now, ending in "/" (a prefix of "/" is staged as
# an empty text).
set(prefix_inside "")
if(prefix STREQUAL "")
  set(prefix_inside "/")
elseif(IS_DIRECTORY "${prefix}")
  file(REAL_PATH "${prefix}" prefix_real)
  set(prefix_inside "${prefix_real}/")
  if(prefix_real STREQUAL "/")
    set(prefix_inside "/")
  endif()
endif()

# Whether the resolved directory `real` lies in the prefix.
function(multisum_inside_prefix real out)
  string(FIND "${real}/" "${prefix_inside}" at)
  if(NOT prefix_inside STREQUAL "" AND at EQUAL 0)
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# Sets `out` to why the entry at `path` must stay because of where it is now,
# or to "" when its directory resolves as at install time (`real_dir`) and,
# for an entry under the prefix, still inside the prefix.
function(multisum_place_problem path real_dir out)
  get_filename_component(dir "${path}" DIRECTORY)
  file(REAL_PATH "${dir}" dir_now)
  set(problem "")
  if(NOT dir_now STREQUAL real_dir)
    set(problem "its directory now leads to ${dir_now}, not ${real_dir} as at install time")
  else()
    string(FIND "${path}" "${prefix}/" under_prefix)
    if(under_prefix EQUAL 0)
      multisum_inside_prefix("${dir_now}" inside)
      if(NOT inside)
        set(problem "its directory ${dir_now} lies outside the prefix ${prefix}")
      endif()
    endif()
  endif()
  set(${out} "${problem}" PARENT_SCOPE)
endfunction()

# Takes the next entry off multisum_text: sets `kind` ("file", "dir", or ""
# at the end), `path` and `real_dir`, and for a file `identity`.
macro(multisum_next_entry)
  multisum_take_entry(multisum_text "${RECORD}")
  set(kind "${entry_kind}")
  set(identity "${entry_identity}")
  set(path "${entry_path}")
  set(real_dir "${entry_real_dir}")
endmacro()

# Whether the entry at `path` is missing: neither a file nor a symbolic link
# (a dangling link is the user's, not gone).
function(multisum_missing path out)
  if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# When every recorded file is missing, the record and the files disagree
# (uninstalled already, moved, or installed elsewhere than recorded): one
# line says so, and nothing is done.
set(files 0)
set(missing 0)
set(multisum_text "${entries}")
while(NOT multisum_text STREQUAL "")
  multisum_next_entry()
  if(kind STREQUAL "file")
    math(EXPR files "${files} + 1")
    multisum_missing("${path}" gone)
    if(gone)
      math(EXPR missing "${missing} + 1")
    endif()
  endif()
endwhile()
if(files GREATER 0 AND missing EQUAL files)
  set(shown_prefix "${prefix}")
  if(shown_prefix STREQUAL "")
    set(shown_prefix "/")
  endif()
  message(NOTICE "Nothing removed: none of the ${files} files recorded under ${shown_prefix} is there")
  message(FATAL_ERROR "The install record and the files disagree (see above)")
endif()

# Files first.
set(kept 0)
set(multisum_text "${entries}")
while(NOT multisum_text STREQUAL "")
  multisum_next_entry()
  if(NOT kind STREQUAL "file")
    continue()
  endif()
  multisum_missing("${path}" gone)
  if(gone)
    message(STATUS "Already gone: ${path}")
    continue()
  endif()
  multisum_place_problem("${path}" "${real_dir}" problem)
  if(problem STREQUAL "")
    multisum_identity("${path}" identity_now)
    if(NOT identity_now STREQUAL identity)
      set(problem "not the file that was installed (replaced or changed since)")
    endif()
  endif()
  if(problem STREQUAL "")
    message(STATUS "Removing ${path}")
    file(REMOVE "${path}")
    if(EXISTS "${path}" OR IS_SYMLINK "${path}")
      set(problem "could not be removed")
    endif()
  endif()
  if(NOT problem STREQUAL "")
    message(NOTICE "Kept ${path}: ${problem}")
    math(EXPR kept "${kept} + 1")
  endif()
endwhile()

# Then the program's own directories, deepest first, each only when empty:
# rmdir refuses any other, so nothing is listed or matched by pattern.
set(multisum_text "${entries}")
while(NOT multisum_text STREQUAL "")
  multisum_next_entry()
  if(NOT kind STREQUAL "dir")
    continue()
  endif()
  if(NOT IS_DIRECTORY "${path}" OR IS_SYMLINK "${path}")
    continue()
  endif()
  file(REAL_PATH "${path}" real_now)
  multisum_inside_prefix("${real_now}" inside)
  if(NOT real_now STREQUAL real_dir)
    message(NOTICE "Kept directory ${path}: it now leads to ${real_now}")
    continue()
  endif()
  if(NOT inside)
    message(NOTICE "Kept directory ${path}: it leads to ${real_now}, outside the prefix")
    continue()
  endif()
  execute_process(COMMAND rmdir -- "${path}" RESULT_VARIABLE status
                  ERROR_VARIABLE reason ERROR_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0)
    message(STATUS "Removed empty directory ${path}")
  else()
    message(STATUS "Kept directory ${path}, which holds files the install did not make (${reason})")
  endif()
endwhile()

if(kept GREATER 0)
  message(FATAL_ERROR "Uninstall kept ${kept} file(s) that are no longer as installed (named above); "
                      "remove them by hand if they are yours to remove")
endif()
