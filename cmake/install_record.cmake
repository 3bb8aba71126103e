# SPDX-License-Identifier: Apache-2.0
# The install's record of what it made, read by the uninstall target
# (uninstall.cmake). CMake writes install_manifest.txt only once the whole
# install has succeeded, splits paths holding ";" over two lines, and keeps
# neither where nor as what a file was made; so each install step records
# here what it has just put in place, and a failed install leaves a true
# record of what it did make. An install into the place of the recorded one
# keeps the entries of what that made and is still there as it made it.
#
# Included by install_links.cmake with MULTISUM_INSTALL_RECORD and
# MULTISUM_INSTALL_MANIFEST set (the record and install_manifest.txt).
#
# The record is a series of lines; paths may hold any byte but a line feed,
# so each path has a line of its own:
#   multisum install record
#   destdir / DESTDIR as given / DESTDIR made absolute (both may be empty)
#   prefix  / the prefix as staged: absolute, DESTDIR included (empty for
#             "/")
#   file    / "<inode> <sha256>" / staged path / real path of its directory
#   dir     / staged path / real path
# "file" is a file the install made, as it made it; "dir" is a directory of
# the program's own, to be removed once empty.

# cmake --install runs the install rules with no policies set: without
# CMP0054, a quoted "file" or "dir" in if() would name a variable of that name.
cmake_policy(VERSION 3.25)

# Takes the first line off the text in variable `text_var` into `out`. Text
# with paths in it is split by hand, never as a CMake list, since paths may
# hold ";" or brackets.
function(multisum_take_line text_var out)
  string(FIND "${${text_var}}" "\n" end)
  if(end EQUAL -1)
    set(${out} "${${text_var}}" PARENT_SCOPE)
    set(${text_var} "" PARENT_SCOPE)
  else()
    string(SUBSTRING "${${text_var}}" 0 ${end} line)
    math(EXPR rest "${end} + 1")
    string(SUBSTRING "${${text_var}}" ${rest} -1 text)
    set(${out} "${line}" PARENT_SCOPE)
    set(${text_var} "${text}" PARENT_SCOPE)
  endif()
endfunction()

# The working directory of `cmake --install`, as the system resolves it:
# file(INSTALL) takes a relative DESTDIR or prefix against it, and the
# uninstall target does not share it.
function(multisum_working_directory what out)
  execute_process(COMMAND pwd -P OUTPUT_VARIABLE cwd RESULT_VARIABLE status
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR cwd STREQUAL "")
    message(FATAL_ERROR "Cannot tell the working directory that ${what} is relative to")
  endif()
  set(${out} "${cwd}" PARENT_SCOPE)
endfunction()

# `path` taken where `cmake --install` runs, as the install takes it:
# absolute, or empty. `what` names it in a message.
function(multisum_absolute_where_installed path what out)
  if(NOT path STREQUAL "" AND NOT IS_ABSOLUTE "${path}")
    multisum_working_directory("${what}" cwd)
    set(path "${cwd}/${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# DESTDIR as the install uses it, absolute (or empty).
function(multisum_absolute_destdir out)
  multisum_absolute_where_installed("$ENV{DESTDIR}" "DESTDIR=$ENV{DESTDIR}" destdir)
  set(${out} "${destdir}" PARENT_SCOPE)
endfunction()

# The prefix as the install uses it: absolute, or empty for "/".
function(multisum_absolute_prefix out)
  multisum_absolute_where_installed("${CMAKE_INSTALL_PREFIX}" "the prefix ${CMAKE_INSTALL_PREFIX}"
                                    prefix)
  set(${out} "${prefix}" PARENT_SCOPE)
endfunction()

# The installed location of `dir`, which is relative to the prefix or
# absolute, as the system will see it (without DESTDIR).
function(multisum_installed_path dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    multisum_absolute_prefix(prefix)
    set(${out} "${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

# The inode number of `path` itself (not of a link's target), or "" when it
# cannot be had. CMake has no call for it; `ls -di` is POSIX.
function(multisum_inode path out)
  execute_process(COMMAND ls -di -- "${path}" OUTPUT_VARIABLE listing
                  RESULT_VARIABLE status ERROR_QUIET)
  set(inode "")
  if(status EQUAL 0)
    string(REGEX MATCH "^[ ]*[0-9]+" inode "${listing}")
    string(STRIP "${inode}" inode)
  endif()
  set(${out} "${inode}" PARENT_SCOPE)
endfunction()

# "<inode> <sha256>" of the regular file at `path`, or "" for anything else.
function(multisum_identity path out)
  set(${out} "" PARENT_SCOPE)
  if(IS_SYMLINK "${path}" OR IS_DIRECTORY "${path}" OR NOT EXISTS "${path}")
    return()
  endif()
  multisum_inode("${path}" inode)
  if(inode STREQUAL "")
    return()
  endif()
  file(SHA256 "${path}" sha)
  set(${out} "${inode} ${sha}" PARENT_SCOPE)
endfunction()

# Sets multisum_destdir (absolute, or empty), multisum_staged_prefix and
# multisum_recording in the caller's scope. CPack runs these same rules to
# stage its packages in _CPack_Packages: that is no install of the user's,
# and must not replace the record of one.
macro(multisum_record_setup)
  multisum_absolute_destdir(multisum_destdir)
  multisum_absolute_prefix(multisum_prefix)
  set(multisum_staged_prefix "${multisum_destdir}${multisum_prefix}")
  string(FIND "${multisum_staged_prefix}/" "/_CPack_Packages/" multisum_cpack_at)
  if(multisum_cpack_at EQUAL -1)
    set(multisum_recording TRUE)
  else()
    set(multisum_recording FALSE)
  endif()
endmacro()

# Reads the install record `file`: sets record_destdir_given, record_destdir,
# record_prefix and record_entries (the text of its entries) in the caller's
# scope. `consequence` ends the message when the file is no record.
function(multisum_read_record file consequence)
  file(READ "${file}" text)
  foreach(field IN ITEMS head destdir_label destdir_given destdir prefix_label prefix)
    multisum_take_line(text ${field})
  endforeach()
  if(NOT "${head}\n${destdir_label}\n${prefix_label}" STREQUAL "multisum install record\ndestdir\nprefix")
    message(FATAL_ERROR "${file} is not an install record: ${consequence}")
  endif()
  set(record_destdir_given "${destdir_given}" PARENT_SCOPE)
  set(record_destdir "${destdir}" PARENT_SCOPE)
  set(record_prefix "${prefix}" PARENT_SCOPE)
  set(record_entries "${text}" PARENT_SCOPE)
endfunction()

# Takes the next entry off the record entries in variable `text_var`: sets
# entry_kind ("file" or "dir", "" at the end), entry_identity (a file's),
# entry_path and entry_real_dir in the caller's scope. `file` is the record,
# for the message.
function(multisum_take_entry text_var file)
  set(text "${${text_var}}")
  multisum_take_line(text kind)
  set(identity "")
  set(path "")
  set(real_dir "")
  if(kind STREQUAL "file")
    multisum_take_line(text identity)
  elseif(NOT kind STREQUAL "dir" AND NOT (kind STREQUAL "" AND text STREQUAL ""))
    message(FATAL_ERROR "${file}: unknown entry \"${kind}\"")
  endif()
  if(NOT kind STREQUAL "")
    multisum_take_line(text path)
    multisum_take_line(text real_dir)
  endif()
  set(${text_var} "${text}" PARENT_SCOPE)
  set(entry_kind "${kind}" PARENT_SCOPE)
  set(entry_identity "${identity}" PARENT_SCOPE)
  set(entry_path "${path}" PARENT_SCOPE)
  set(entry_real_dir "${real_dir}" PARENT_SCOPE)
endfunction()

# The entry last taken by multisum_take_entry, as the record writes it.
function(multisum_entry_text out)
  if(entry_kind STREQUAL "file")
    set(${out} "file\n${entry_identity}\n${entry_path}\n${entry_real_dir}\n" PARENT_SCOPE)
  else()
    set(${out} "dir\n${entry_path}\n${entry_real_dir}\n" PARENT_SCOPE)
  endif()
endfunction()

# Whether the entry last taken by multisum_take_entry is still as the
# install made it: the same file (inode and SHA-256) or a directory, at a
# path whose directory resolves where it did.
function(multisum_entry_still_installed out)
  set(${out} FALSE PARENT_SCOPE)
  if(entry_kind STREQUAL "file")
    multisum_identity("${entry_path}" identity)
    if(identity STREQUAL "" OR NOT identity STREQUAL entry_identity)
      return()
    endif()
    get_filename_component(dir "${entry_path}" DIRECTORY)
  else()
    if(NOT IS_DIRECTORY "${entry_path}" OR IS_SYMLINK "${entry_path}")
      return()
    endif()
    set(dir "${entry_path}")
  endif()
  file(REAL_PATH "${dir}" real)
  if(real STREQUAL entry_real_dir)
    set(${out} TRUE PARENT_SCOPE)
  endif()
endfunction()

# Writes the record, this install's head followed by `entries`, and the
# manifest listing its files as installed (without DESTDIR). The record is
# replaced whole, never left half written.
function(multisum_write_record entries)
  file(WRITE "${MULTISUM_INSTALL_RECORD}.new"
       "multisum install record\ndestdir\n$ENV{DESTDIR}\n${multisum_destdir}\n"
       "prefix\n${multisum_staged_prefix}\n${entries}")
  file(RENAME "${MULTISUM_INSTALL_RECORD}.new" "${MULTISUM_INSTALL_RECORD}")
  string(LENGTH "${multisum_destdir}" destdir_length)
  set(manifest "")
  while(NOT entries STREQUAL "")
    multisum_take_entry(entries "${MULTISUM_INSTALL_RECORD}")
    if(entry_kind STREQUAL "file")
      string(FIND "${entry_path}" "${multisum_destdir}" at)
      if(at EQUAL 0)
        string(SUBSTRING "${entry_path}" ${destdir_length} -1 entry_path)
      endif()
      string(APPEND manifest "${entry_path}\n")
    endif()
  endwhile()
  file(WRITE "${MULTISUM_INSTALL_MANIFEST}" "${manifest}")
endfunction()

# Stops the install, before anything is written, when CMake would not put
# the files where the record says: CMake reads a backslash in DESTDIR or the
# prefix as "/" and a leading "~" as a home directory, and takes a relative
# prefix with DESTDIR for an error only once it installs; a line feed would
# break the record's lines.
function(multisum_refuse_unrecordable)
  foreach(what IN ITEMS DESTDIR prefix)
    if(what STREQUAL "DESTDIR")
      set(given "$ENV{DESTDIR}")
      set(named "DESTDIR=${given}")
    else()
      set(given "${CMAKE_INSTALL_PREFIX}")
      set(named "The prefix ${given}")
    endif()
    if(given MATCHES "^~")
      message(FATAL_ERROR "${named} begins with \"~\", which CMake takes for a home "
                          "directory (give the directory's path): nothing installed")
    endif()
  endforeach()
  if(NOT "$ENV{DESTDIR}" STREQUAL "" AND NOT CMAKE_INSTALL_PREFIX STREQUAL ""
     AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
    message(FATAL_ERROR "A relative prefix cannot go with DESTDIR: nothing installed")
  endif()
  string(FIND "${multisum_staged_prefix}" "\\" backslash)
  if(NOT backslash EQUAL -1)
    message(FATAL_ERROR "The prefix or DESTDIR (${multisum_staged_prefix}) holds a backslash, "
                        "which CMake takes for \"/\": nothing installed")
  endif()
  string(FIND "${multisum_staged_prefix}" "\n" line_feed)
  if(NOT line_feed EQUAL -1)
    message(FATAL_ERROR "The prefix or DESTDIR holds a line feed: nothing installed")
  endif()
endfunction()

# First step of every install. An earlier install's record goes, so that an
# install failing part way leaves only the record of what it made; but when
# the earlier install went to the same place, the files it made that are
# still there as it made them stay recorded (this install may stop before
# it makes them again, and they would be forgotten).
function(multisum_record_begin)
  multisum_record_setup()
  if(NOT multisum_recording)
    return()
  endif()
  multisum_refuse_unrecordable()
  set(kept "")
  if(EXISTS "${MULTISUM_INSTALL_RECORD}")
    multisum_read_record("${MULTISUM_INSTALL_RECORD}"
                         "nothing installed; move it aside to install afresh")
    if(record_destdir STREQUAL multisum_destdir AND record_prefix STREQUAL multisum_staged_prefix)
      while(NOT record_entries STREQUAL "")
        multisum_take_entry(record_entries "${MULTISUM_INSTALL_RECORD}")
        multisum_entry_still_installed(still)
        if(still)
          multisum_entry_text(entry)
          string(APPEND kept "${entry}")
        endif()
      endwhile()
    else()
      message(STATUS "The record of an earlier install elsewhere is replaced; "
                     "what it installed stays where it is")
    endif()
  endif()
  multisum_write_record("${kept}")
endfunction()

# Records the file installed at `listed` (its installed path, without
# DESTDIR), as it is now, in place of any earlier entry for that path.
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
  file(REAL_PATH "${dir}" real_dir)
  multisum_read_record("${MULTISUM_INSTALL_RECORD}" "the install stops here")
  set(entries "")
  while(NOT record_entries STREQUAL "")
    multisum_take_entry(record_entries "${MULTISUM_INSTALL_RECORD}")
    if(NOT entry_path STREQUAL path)
      multisum_entry_text(entry)
      string(APPEND entries "${entry}")
    endif()
  endwhile()
  multisum_write_record("${entries}file\n${identity}\n${path}\n${real_dir}\n")
endfunction()

# Records the directories of the program's own that hold `dir` (relative to
# the prefix): `dir` and each directory above it, inside the prefix, that is
# named multisum or lies in one (lib/multisum/bin and lib/multisum;
# share/doc/multisum). Directories shared with others (bin, share/man/man1,
# the prefix itself) and one given as an absolute path are never removed.
function(multisum_record_own_dirs dir)
  multisum_record_setup()
  if(NOT multisum_recording OR IS_ABSOLUTE "${dir}")
    return()
  endif()
  file(READ "${MULTISUM_INSTALL_RECORD}" record)
  while(NOT dir STREQUAL "" AND NOT dir STREQUAL ".")
    string(FIND "/${dir}/" "/multisum/" own)
    if(own EQUAL -1)
      break()
    endif()
    set(path "${multisum_staged_prefix}/${dir}")
    string(FIND "${record}" "\ndir\n${path}\n" listed)
    if(listed EQUAL -1 AND IS_DIRECTORY "${path}")
      file(REAL_PATH "${path}" real)
      file(APPEND "${MULTISUM_INSTALL_RECORD}" "dir\n${path}\n${real}\n")
      string(APPEND record "dir\n${path}\n${real}\n")
    endif()
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endfunction()
