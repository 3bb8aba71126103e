# SPDX-License-Identifier: Apache-2.0
# Removes what an install made, as its record lists it (install_record.cmake):
# each file only while it is still the very file installed (same inode, same
# SHA-256) in a directory that still resolves where it did, inside the
# prefix or the names' directory; then the record; then the program's own
# directories once empty. Anything else is kept and named, and the run then
# fails. Installed beside the record, it needs no build folder:
#   cmake -P PREFIX/lib/multisum/uninstall.cmake
# The uninstall target runs it for the configured prefix, falling back on
# the record that multisum 1.0.0 kept in the build folder:
#   cmake -DPREFIX=<prefix> -DLEGACY_RECORD=<build>/install_record.txt -P uninstall.cmake
# DESTDIR may be given again, as for the install; it must be the install's.
#
# Paths may hold ";", brackets, "*" and "?": they are never kept in CMake
# lists, never used as patterns, and the record is split into lines by hand.

cmake_minimum_required(VERSION 3.25)
include("${CMAKE_CURRENT_LIST_DIR}/install_record.cmake")
set(refused "nothing removed")
set(destdir_now "$ENV{DESTDIR}")

# The record, and the place whose record it must be: under the configured
# prefix for the target, where this script lies once installed.
if(DEFINED PREFIX)
  if(NOT destdir_now STREQUAL "" AND NOT IS_ABSOLUTE "${destdir_now}")
    message(FATAL_ERROR "DESTDIR=${destdir_now} is relative, and the uninstall target does not run "
                        "where cmake --install did: give it as an absolute path, or run cmake -P "
                        "${destdir_now}${PREFIX}/${multisum_own_dir}/uninstall.cmake there: ${refused}")
  endif()
  set(place "${destdir_now}${PREFIX}")
  set(record "${place}/${multisum_own_dir}/install_record.txt")
  if(NOT EXISTS "${record}" AND NOT IS_SYMLINK "${record}" AND EXISTS "${LEGACY_RECORD}")
    message(STATUS "No install record in ${place}: uninstalling the install that multisum 1.0.0 "
                   "recorded in ${LEGACY_RECORD}")
    set(record "${LEGACY_RECORD}")
    set(place "")
  endif()
else()
  set(record "${CMAKE_CURRENT_LIST_DIR}/install_record.txt")
  get_filename_component(place "${CMAKE_CURRENT_LIST_DIR}" DIRECTORY)
  get_filename_component(place "${place}" DIRECTORY)
endif()
if(NOT EXISTS "${record}" AND NOT IS_SYMLINK "${record}")
  message(FATAL_ERROR "Nothing to uninstall: ${record} is missing")
endif()
multisum_refuse_untrusted_record("${record}" "${refused}")
multisum_read_record("${record}" "${refused}")
set(staged "${record_destdir}${record_prefix}")
if(staged STREQUAL "")
  set(staged "/")
endif()
multisum_real("${staged}" prefix_real)
if(NOT place STREQUAL "")
  multisum_real("${place}/" place_real)
  if(NOT place_real STREQUAL prefix_real)
    message(FATAL_ERROR "${record} is the record of an install in ${staged}, not in ${place}: ${refused}")
  endif()
endif()
if(NOT destdir_now STREQUAL "")
  multisum_absolute("${destdir_now}" "DESTDIR=${destdir_now}" destdir_now)
  multisum_real("${destdir_now}" now_real)
  multisum_real("${record_destdir}" then_real)
  if(record_destdir STREQUAL "" OR NOT now_real STREQUAL then_real)
    message(FATAL_ERROR "DESTDIR=${destdir_now} is not where the install went "
                        "(DESTDIR=${record_destdir}): ${refused}")
  endif()
endif()
if(NOT record_destdir STREQUAL "")
  message(STATUS "Uninstalling from ${record_prefix} (DESTDIR ${record_destdir})")
endif()
multisum_names_real(names_real)

# Whether the entry last taken is missing: neither a file nor a symbolic
# link (a dangling link is the user's, not gone).
function(multisum_missing out)
  if(NOT EXISTS "${entry_at}" AND NOT IS_SYMLINK "${entry_at}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# When every recorded file is missing, the record and the files disagree:
# one line says so, and nothing is done.
set(files 0)
set(missing 0)
set(text "${record_entries}")
while(NOT text STREQUAL "")
  multisum_take_entry(text)
  if(entry_kind STREQUAL "file")
    math(EXPR files "${files} + 1")
    multisum_missing(gone)
    if(gone)
      math(EXPR missing "${missing} + 1")
    endif()
  endif()
endwhile()
if(files GREATER 0 AND missing EQUAL files)
  if(files EQUAL 1)
    message(NOTICE "Nothing removed: the one file recorded under ${staged} is not there")
  else()
    message(NOTICE "Nothing removed: none of the ${files} files recorded under ${staged} is there")
  endif()
  message(FATAL_ERROR "The install record ${record} and the files disagree (see above); "
                      "remove the record if that install is gone")
endif()

# Files first; the directories are gathered innermost first.
set(kept 0)
set(failed 0)
set(dirs "")
set(text "${record_entries}")
while(NOT text STREQUAL "")
  multisum_take_entry(text)
  if(entry_kind STREQUAL "dir")
    multisum_entry_text(entry)
    string(PREPEND dirs "${entry}")
    continue()
  endif()
  multisum_missing(gone)
  if(gone)
    message(STATUS "Already gone: ${entry_at}")
    continue()
  endif()
  multisum_entry_problem("${prefix_real}" "${names_real}" problem)
  if(problem STREQUAL "")
    message(STATUS "Removing ${entry_at}")
    file(REMOVE "${entry_at}")
    if(EXISTS "${entry_at}" OR IS_SYMLINK "${entry_at}")
      message(NOTICE "Kept ${entry_at}: could not be removed")
      math(EXPR failed "${failed} + 1")
    endif()
  else()
    message(NOTICE "Kept ${entry_at}: ${problem}")
    math(EXPR kept "${kept} + 1")
  endif()
endwhile()

# The record goes once the files are gone or kept for good: a file that
# could not be removed may be removed by another try.
if(failed EQUAL 0)
  multisum_remove_record("${record}")
endif()

# Then the program's own directories, each only when empty: rmdir refuses
# any other, so nothing is listed or matched by pattern.
while(NOT dirs STREQUAL "")
  multisum_take_entry(dirs)
  if(NOT IS_DIRECTORY "${entry_at}" OR IS_SYMLINK "${entry_at}")
    continue()
  endif()
  multisum_entry_problem("${prefix_real}" "" problem)
  if(NOT problem STREQUAL "")
    message(NOTICE "Kept directory ${entry_at}: ${problem}")
    continue()
  endif()
  execute_process(COMMAND rmdir -- "${entry_at}" RESULT_VARIABLE status
                  ERROR_VARIABLE reason ERROR_STRIP_TRAILING_WHITESPACE)
  if(status EQUAL 0)
    message(STATUS "Removed empty directory ${entry_at}")
  else()
    message(STATUS "Kept directory ${entry_at}, which holds files the install did not make (${reason})")
  endif()
endwhile()

math(EXPR kept "${kept} + ${failed}")
if(kept GREATER 0)
  message(FATAL_ERROR "Uninstall kept ${kept} file(s) that are no longer as installed or could not "
                      "be removed (named above); remove them by hand if they are yours to remove")
endif()
