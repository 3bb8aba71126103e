# SPDX-License-Identifier: Apache-2.0
# The install's record of what it made, read by the uninstall target
# (uninstall.cmake). CMake writes install_manifest.txt only once the whole
# install has succeeded, splits paths holding ";" over two lines, and keeps
# neither where nor as what a file was made; so each install step appends
# here what it has just put in place, and a failed install leaves a true
# record of what it did make.
#
# Included by install_links.cmake with MULTISUM_INSTALL_RECORD and
# MULTISUM_INSTALL_MANIFEST set (the record and install_manifest.txt).
#
# The record is a series of lines; paths may hold any byte but a line feed,
# so each path has a line of its own:
#   multisum install record
#   destdir / DESTDIR as given / DESTDIR made absolute (both may be empty)
#   prefix  / the prefix as staged: absolute, DESTDIR included
#   file    / "<inode> <sha256>" / staged path / real path of its directory
#   dir     / staged path / real path
# "file" is a file the install made, as it made it; "dir" is a directory of
# the program's own, to be removed once empty.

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

# DESTDIR as the install uses it: file(INSTALL) takes a relative DESTDIR
# against the working directory of `cmake --install`, which the uninstall
# target does not share, so the record keeps it absolute.
function(multisum_absolute_destdir out)
  set(destdir "$ENV{DESTDIR}")
  if(NOT destdir STREQUAL "" AND NOT IS_ABSOLUTE "${destdir}")
    execute_process(COMMAND pwd -P OUTPUT_VARIABLE cwd RESULT_VARIABLE status
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR cwd STREQUAL "")
      message(FATAL_ERROR "Cannot tell the working directory that DESTDIR=${destdir} is relative to")
    endif()
    set(destdir "${cwd}/${destdir}")
  endif()
  set(${out} "${destdir}" PARENT_SCOPE)
endfunction()

# The installed location of `dir`, which is relative to the prefix or
# absolute, as the system will see it (without DESTDIR).
function(multisum_installed_path dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "${CMAKE_INSTALL_PREFIX}/${dir}" PARENT_SCOPE)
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
  set(multisum_staged_prefix "${multisum_destdir}${CMAKE_INSTALL_PREFIX}")
  string(FIND "${multisum_staged_prefix}/" "/_CPack_Packages/" multisum_cpack_at)
  if(multisum_cpack_at EQUAL -1)
    set(multisum_recording TRUE)
  else()
    set(multisum_recording FALSE)
  endif()
endmacro()

# First step of every install: an earlier install's record and manifest go,
# so that an install failing part way leaves only the record of what it made.
function(multisum_record_begin)
  multisum_record_setup()
  if(NOT multisum_recording)
    return()
  endif()
  string(FIND "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}" "\n" line_feed)
  if(NOT line_feed EQUAL -1)
    message(FATAL_ERROR "The prefix or DESTDIR holds a line feed: nothing installed")
  endif()
  if(EXISTS "${MULTISUM_INSTALL_RECORD}")
    file(READ "${MULTISUM_INSTALL_RECORD}" old)
    string(FIND "${old}" "\nprefix\n${multisum_staged_prefix}\n" same_place)
    if(same_place EQUAL -1)
      message(STATUS "The record of an earlier install elsewhere is replaced; "
                     "what it installed stays where it is")
    endif()
  endif()
  file(REMOVE "${MULTISUM_INSTALL_MANIFEST}")
  file(WRITE "${MULTISUM_INSTALL_MANIFEST}" "")
  file(WRITE "${MULTISUM_INSTALL_RECORD}"
       "multisum install record\ndestdir\n$ENV{DESTDIR}\n${multisum_destdir}\n"
       "prefix\n${multisum_staged_prefix}\n")
endfunction()

# Records the file installed at `listed` (its installed path, without
# DESTDIR), as it is now.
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
  file(APPEND "${MULTISUM_INSTALL_RECORD}" "file\n${identity}\n${path}\n${real_dir}\n")
  file(APPEND "${MULTISUM_INSTALL_MANIFEST}" "${listed}\n")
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
    endif()
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endfunction()
