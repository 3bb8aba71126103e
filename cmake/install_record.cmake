# SPDX-License-Identifier: Apache-2.0
# The install's record of what it made: written as each install step puts a
# file in place, merged with the record of an earlier install into the same
# place, read by the uninstall (uninstall.cmake), and removed by it last.
# It lives in the installed tree, PREFIX/lib/multisum/install_record.txt,
# so an install is found whatever its prefix's spelling, and uninstalled
# without the build folder; CPack's staging (_CPack_Packages) gets none.
#
# One line per field, since paths may hold any byte but a line feed:
#   multisum install record 2
#   destdir / DESTDIR made absolute (empty without one)
#   prefix  / the prefix, absolute, without DESTDIR (empty for "/")
#   names   / the command names' directory when it was set absolute (it
#             may lie outside the prefix), else empty
#   file    / "<inode> <sha256>" / path / real path of its directory
#   dir     / path / real path
# Paths are the final ones, without DESTDIR; real paths are resolved at
# install time, DESTDIR included. "file" is a file the install made, as it
# made it; "dir" a directory of the program's own, removed once empty.
# multisum 1.0.0 kept its record in the build folder, with a head
# "multisum install record / destdir / DESTDIR as given / DESTDIR made
# absolute / prefix / prefix with DESTDIR" and paths with DESTDIR: it is
# still read.

# cmake --install runs the install rules with no policies set: without
# CMP0054, a quoted "file" or "dir" in if() would name a variable of that name.
cmake_policy(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/file_facts.cmake")
set(multisum_own_dir "lib/multisum")
set(multisum_record_code "${CMAKE_CURRENT_LIST_DIR}")

# Reads the record `file`: sets record_destdir, record_prefix, record_names,
# record_stage (what goes before each entry's path to reach it: DESTDIR, or
# nothing in a 1.0.0 record) and record_entries in the caller's scope.
function(multisum_read_record file consequence)
  file(READ "${file}" text)
  multisum_take_line(text head)
  if(head STREQUAL "multisum install record 2")
    foreach(field IN ITEMS destdir_label destdir prefix_label prefix names_label names)
      multisum_take_line(text ${field})
    endforeach()
    set(labels "${destdir_label} ${prefix_label} ${names_label}")
    set(stage "${destdir}")
  elseif(head STREQUAL "multisum install record")
    foreach(field IN ITEMS destdir_label given destdir prefix_label staged_prefix)
      multisum_take_line(text ${field})
    endforeach()
    set(labels "${destdir_label} ${prefix_label} names")
    string(LENGTH "${destdir}" length)
    string(SUBSTRING "${staged_prefix}" ${length} -1 prefix)
    set(names "")
    set(stage "")
  endif()
  if(NOT labels STREQUAL "destdir prefix names")
    message(FATAL_ERROR "${file} is not an install record: ${consequence}")
  endif()
  foreach(field IN ITEMS destdir prefix names stage)
    set(record_${field} "${${field}}" PARENT_SCOPE)
  endforeach()
  set(record_entries "${text}" PARENT_SCOPE)
endfunction()

# Takes the next entry off the entries in variable `text_var`: sets
# entry_kind ("file" or "dir", "" at the end), entry_identity (a file's),
# entry_path (as recorded), entry_at (where it is, DESTDIR included) and
# entry_real (the real path of a file's directory, or a directory's) in the
# caller's scope. Needs record_stage.
function(multisum_take_entry text_var)
  set(text "${${text_var}}")
  multisum_take_line(text kind)
  set(identity "")
  if(kind STREQUAL "file")
    multisum_take_line(text identity)
  elseif(NOT kind STREQUAL "dir" AND NOT (kind STREQUAL "" AND text STREQUAL ""))
    message(FATAL_ERROR "Unknown entry \"${kind}\" in the install record")
  endif()
  multisum_take_line(text path)
  multisum_take_line(text real)
  set(${text_var} "${text}" PARENT_SCOPE)
  foreach(field IN ITEMS kind identity path real)
    set(entry_${field} "${${field}}" PARENT_SCOPE)
  endforeach()
  set(entry_at "${record_stage}${path}" PARENT_SCOPE)
endfunction()

# The entry last taken, as the record writes it (paths without DESTDIR).
function(multisum_entry_text out)
  if(entry_kind STREQUAL "file")
    set(${out} "file\n${entry_identity}\n${entry_path}\n${entry_real}\n" PARENT_SCOPE)
  else()
    set(${out} "dir\n${entry_path}\n${entry_real}\n" PARENT_SCOPE)
  endif()
endfunction()

# The real path of the record's names' directory when it was set absolute,
# else "".
function(multisum_names_real out)
  set(${out} "" PARENT_SCOPE)
  if(NOT record_names STREQUAL "")
    multisum_real("${record_destdir}${record_names}" real)
    set(${out} "${real}" PARENT_SCOPE)
  endif()
endfunction()

# Sets `out` to why the entry last taken is no longer as the install made
# it, or to "": the same file (inode and SHA-256) or a directory, at a path
# whose directory resolves where it did, inside the real prefix
# `prefix_real` or the real names' directory `names_real`.
function(multisum_entry_problem prefix_real names_real out)
  set(dir "${entry_at}")
  set(subject "it")
  if(entry_kind STREQUAL "file")
    set(subject "its directory")
    get_filename_component(dir "${entry_at}" DIRECTORY)
  elseif(IS_SYMLINK "${entry_at}" OR NOT IS_DIRECTORY "${entry_at}")
    set(${out} "no longer a directory" PARENT_SCOPE)
    return()
  endif()
  multisum_real("${dir}" now)
  string(FIND "${now}/" "${prefix_real}/" at)
  if(prefix_real STREQUAL "" OR (NOT at EQUAL 0 AND NOT prefix_real STREQUAL "/"))
    set(at -1)
  endif()
  if(NOT now STREQUAL entry_real)
    set(${out} "${subject} now leads to ${now}, not ${entry_real} as at install time" PARENT_SCOPE)
  elseif(at EQUAL -1 AND (names_real STREQUAL "" OR NOT now STREQUAL names_real))
    set(${out} "${subject} leads to ${now}, outside the prefix ${prefix_real}" PARENT_SCOPE)
  elseif(entry_kind STREQUAL "file")
    multisum_identity("${entry_at}" identity)
    if(NOT identity STREQUAL entry_identity)
      set(${out} "not the file that was installed (replaced or changed since)" PARENT_SCOPE)
      return()
    endif()
    set(${out} "" PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
  endif()
endfunction()

# Where this install goes, in the caller's scope: multisum_destdir and
# multisum_prefix (absolute; the prefix empty for "/"), multisum_staged
# (both together), multisum_names_dir (the names' directory, absolute, without
# DESTDIR), multisum_outside (the same when it was set absolute, else
# empty), multisum_record and multisum_recording (false for CPack's
# staging, which is no install of the user's).
macro(multisum_record_setup)
  multisum_absolute("$ENV{DESTDIR}" "DESTDIR=$ENV{DESTDIR}" multisum_destdir)
  multisum_absolute("${CMAKE_INSTALL_PREFIX}" "the prefix ${CMAKE_INSTALL_PREFIX}" multisum_prefix)
  if(multisum_prefix STREQUAL "/")
    set(multisum_prefix "")
  endif()
  set(multisum_staged "${multisum_destdir}${multisum_prefix}")
  set(multisum_names_dir "${MULTISUM_COMMAND_DIR}")
  set(multisum_outside "")
  if(IS_ABSOLUTE "${multisum_names_dir}")
    set(multisum_outside "${multisum_names_dir}")
  else()
    set(multisum_names_dir "${multisum_prefix}/${multisum_names_dir}")
  endif()
  set(multisum_record "${multisum_staged}/${multisum_own_dir}/install_record.txt")
  string(FIND "${multisum_staged}/" "/_CPack_Packages/" multisum_cpack_at)
  if(multisum_cpack_at EQUAL -1)
    set(multisum_recording TRUE)
  else()
    set(multisum_recording FALSE)
  endif()
endmacro()

# Writes `text` to `file` through a new file renamed over it: the file is
# replaced whole, never left half written, and not through a link.
function(multisum_replace_file file text)
  file(WRITE "${file}.new" "${text}")
  file(CHMOD "${file}.new" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(RENAME "${file}.new" "${file}")
endfunction()

# Writes this install's record: its head, then `entries`.
function(multisum_write_record entries)
  set(head "multisum install record 2\ndestdir\n${multisum_destdir}\nprefix\n${multisum_prefix}\n")
  multisum_replace_file("${multisum_record}" "${head}names\n${multisum_outside}\n${entries}")
endfunction()

# Adds `entry` (text) to the record, in place of an entry for the same real
# place `place`.
function(multisum_add_entry entry place)
  multisum_read_record("${multisum_record}" "the install stops here")
  set(entries "")
  while(NOT record_entries STREQUAL "")
    multisum_take_entry(record_entries)
    set(other "${entry_real}")
    if(entry_kind STREQUAL "file")
      get_filename_component(name "${entry_path}" NAME)
      set(other "${entry_real}/${name}")
    endif()
    if(NOT other STREQUAL place)
      multisum_entry_text(text)
      string(APPEND entries "${text}")
    endif()
  endwhile()
  multisum_write_record("${entries}${entry}")
endfunction()

# Records the file installed at `listed` (its path without DESTDIR) as it is
# now.
function(multisum_record_file listed)
  multisum_record_setup()
  if(NOT multisum_recording)
    return()
  endif()
  set(path "${multisum_destdir}${listed}")
  multisum_identity("${path}" identity)
  if(identity STREQUAL "")
    message(FATAL_ERROR "${path} was not installed as a file")
  endif()
  get_filename_component(dir "${path}" DIRECTORY)
  get_filename_component(name "${path}" NAME)
  file(REAL_PATH "${dir}" real)
  multisum_add_entry("file\n${identity}\n${listed}\n${real}\n" "${real}/${name}")
endfunction()

# Records the directories of the program's own that hold `dir` (relative to
# the prefix), outermost first: those inside the prefix named multisum or
# lying in one (lib/multisum and lib/multisum/bin; share/doc/multisum).
# Directories shared with others (bin, share/man/man1, the prefix) and one
# given as an absolute path are never removed.
function(multisum_record_own_dirs dir)
  multisum_record_setup()
  if(NOT multisum_recording OR IS_ABSOLUTE "${dir}")
    return()
  endif()
  set(own "")
  while(NOT dir STREQUAL "" AND NOT dir STREQUAL ".")
    string(FIND "/${dir}/" "/multisum/" at)
    if(at EQUAL -1)
      break()
    endif()
    string(PREPEND own "${dir}\n")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
  while(NOT own STREQUAL "")
    multisum_take_line(own dir)
    set(path "${multisum_staged}/${dir}")
    if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
      file(REAL_PATH "${path}" real)
      multisum_add_entry("dir\n${multisum_prefix}/${dir}\n${real}\n" "${real}")
    endif()
  endwhile()
endfunction()

# First step of every install. The record of an earlier install into this
# place, however the prefix was spelled then, keeps what that install made
# and is still there as it made it (this install may stop before it makes
# them again); the rest is forgotten. The uninstall scripts go beside it.
function(multisum_record_begin)
  multisum_record_setup()
  if(NOT multisum_recording)
    return()
  endif()
  set(refused "nothing installed")
  get_filename_component(own "${multisum_record}" DIRECTORY)
  if(NOT EXISTS "${own}")
    file(MAKE_DIRECTORY "${own}")
    file(CHMOD "${own}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
         GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
  file(REAL_PATH "${multisum_staged}/" prefix_real)
  file(REAL_PATH "${own}" own_real)
  string(FIND "${own_real}/" "${prefix_real}/" inside)
  if(NOT inside EQUAL 0 AND NOT prefix_real STREQUAL "/")
    message(FATAL_ERROR "${own} leads to ${own_real}, outside the prefix, where the install's "
                        "record cannot go: ${refused}")
  endif()
  multisum_refuse_untrusted("${own_real}" "directory" "${refused}")
  set(kept "")
  if(EXISTS "${multisum_record}" OR IS_SYMLINK "${multisum_record}")
    multisum_refuse_untrusted_record("${multisum_record}" "${refused}")
    multisum_read_record("${multisum_record}" "${refused}; move it aside to install afresh")
    multisum_names_real(names_real)
    while(NOT record_entries STREQUAL "")
      multisum_take_entry(record_entries)
      multisum_entry_problem("${prefix_real}" "${names_real}" problem)
      if(problem STREQUAL "")
        multisum_entry_text(entry)
        string(APPEND kept "${entry}")
      endif()
    endwhile()
  endif()
  multisum_write_record("${kept}")
  multisum_record_own_dirs("${multisum_own_dir}")
  foreach(script IN ITEMS uninstall.cmake install_record.cmake file_facts.cmake)
    file(READ "${multisum_record_code}/${script}" code)
    multisum_replace_file("${own}/${script}" "${code}")
    multisum_record_file("${multisum_prefix}/${multisum_own_dir}/${script}")
  endforeach()
endfunction()

# The record's end, once the uninstall has removed what it could.
function(multisum_remove_record file)
  file(REMOVE "${file}")
  message(STATUS "Removed the install record ${file}")
endfunction()
