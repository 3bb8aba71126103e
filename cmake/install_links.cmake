# SPDX-License-Identifier: Apache-2.0
# Install-time steps, included from the install rules with these variables
# set:
#   MULTISUM_INSTALL_STEP   "begin" first of all; "remove-old" before the
#                           program is installed; "program" right after it;
#                           "link" to make the command names; "record" after
#                           each other file
#   MULTISUM_INSTALL_BINDIR CMAKE_INSTALL_BINDIR at configure time
#   MULTISUM_COMMAND_DIR    where the names go: relative to the prefix, or
#                           absolute
#   MULTISUM_CROSSCOMPILING, MULTISUM_EMULATOR  whether and how the installed
#                           program can be run on the build machine
#   MULTISUM_LONGEST_PATHS  "<relative> <absolute>": the length of the
#                           longest path the install makes under the prefix,
#                           and of the longest one it makes at an absolute
#                           place (0 for none)
#   MULTISUM_RECORD_FILE, MULTISUM_RECORD_DIR  for "record": the file just
#                           installed and its directory, each relative to the
#                           prefix or absolute
#   multisum_names          the nine command names

cmake_policy(VERSION 3.25)  # see install_record.cmake
include("${CMAKE_CURRENT_LIST_DIR}/install_record.cmake")

# Stops the install, before anything is written, when CMake would not put
# the files where the record says, or could not reach them: CMake reads a
# backslash in DESTDIR or the prefix as "/" and a leading "~" as a home
# directory, and takes a relative prefix with DESTDIR for an error only once
# it installs; a line feed would break the record's lines; and a path past
# the system's limit is made by -install (through its open directory) but
# cannot be checked or recorded.
function(multisum_refuse_unrecordable)
  set(refused "nothing installed")
  if("$ENV{DESTDIR}" MATCHES "^~")
    message(FATAL_ERROR "DESTDIR=$ENV{DESTDIR} begins with \"~\", which CMake takes for a "
                        "home directory (give the directory's path): ${refused}")
  endif()
  if(CMAKE_INSTALL_PREFIX MATCHES "^~")
    message(FATAL_ERROR "The prefix ${CMAKE_INSTALL_PREFIX} begins with \"~\", which CMake takes "
                        "for a home directory (give the directory's path): ${refused}")
  endif()
  if(NOT "$ENV{DESTDIR}" STREQUAL "" AND NOT IS_ABSOLUTE "${CMAKE_INSTALL_PREFIX}")
    message(FATAL_ERROR "A relative prefix cannot go with DESTDIR: ${refused}")
  endif()
  multisum_record_setup()
  if(multisum_staged MATCHES "\\\\")
    message(FATAL_ERROR "The prefix or DESTDIR (${multisum_staged}) holds a backslash, "
                        "which CMake takes for \"/\": ${refused}")
  endif()
  if(multisum_staged MATCHES "\n")
    message(FATAL_ERROR "The prefix or DESTDIR holds a line feed: ${refused}")
  endif()
  execute_process(COMMAND getconf PATH_MAX / OUTPUT_VARIABLE limit ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT limit MATCHES "^[0-9]+$")
    set(limit 1024)  # the smallest of the systems the program runs on
  endif()
  string(LENGTH "${multisum_staged}/" under_prefix)
  string(LENGTH "${multisum_destdir}" destdir_length)
  string(REPLACE " " ";" longest "${MULTISUM_LONGEST_PATHS}")
  list(GET longest 0 relative)
  list(GET longest 1 absolute)
  math(EXPR relative "${under_prefix} + ${relative}")
  math(EXPR absolute "${destdir_length} + ${absolute}")
  if(relative LESS absolute)
    set(relative ${absolute})
  endif()
  if(NOT relative LESS limit)
    message(FATAL_ERROR "With this prefix and DESTDIR the install would make paths of "
                        "${relative} bytes, past this system's limit of ${limit} (PATH_MAX, "
                        "the ending NUL included): ${refused}")
  endif()
endfunction()

# The installed path of `path`, relative to the prefix or absolute, without
# DESTDIR. Needs multisum_record_setup.
function(multisum_final_path path out)
  if(NOT IS_ABSOLUTE "${path}")
    set(path "${multisum_prefix}/${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

if(MULTISUM_INSTALL_STEP STREQUAL "begin")
  multisum_refuse_unrecordable()
  multisum_record_begin()
  return()
endif()

if(MULTISUM_INSTALL_STEP STREQUAL "record")
  multisum_record_setup()
  multisum_final_path("${MULTISUM_RECORD_FILE}" multisum_listed)
  multisum_record_file("${multisum_listed}")
  multisum_record_own_dirs("${MULTISUM_RECORD_DIR}")
  return()
endif()

multisum_record_setup()
multisum_final_path("${MULTISUM_INSTALL_BINDIR}" multisum_bin_dir_listed)
set(multisum_bin_dir "${multisum_destdir}${multisum_bin_dir_listed}")
set(multisum_command_dir_listed "${multisum_names_dir}")
set(multisum_command_dir "${multisum_destdir}${multisum_command_dir_listed}")
set(multisum_program "${multisum_bin_dir}/multisum")

if(MULTISUM_INSTALL_STEP STREQUAL "program")
  multisum_record_file("${multisum_bin_dir_listed}/multisum")
  return()
endif()

# Whether the entry at `path` holds the installed program: a plain file with
# its very bytes (such a copy runs the same program).
function(multisum_holds_program path result)
  set(${result} FALSE PARENT_SCOPE)
  if(NOT EXISTS "${path}" OR IS_SYMLINK "${path}" OR IS_DIRECTORY "${path}")
    return()
  endif()
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${multisum_program}" "${path}"
                  RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
  if(differs EQUAL 0)
    set(${result} TRUE PARENT_SCOPE)
  endif()
endfunction()

# Removes the names in `dir` that hold exactly the installed program. Paths
# are never kept in CMake lists here, since a path may hold ";" or brackets.
function(multisum_remove_old_names dir)
  foreach(name IN LISTS multisum_names)
    set(old "${dir}/${name}")
    multisum_holds_program("${old}" is_old_program)
    if(is_old_program)
      message(STATUS "Removing the earlier installation's ${old}")
      file(REMOVE "${old}")
    endif()
  endforeach()
endfunction()

if(MULTISUM_INSTALL_STEP STREQUAL "remove-old")
  # Installing replaces the program's file by a new one, so the names of an
  # earlier installation would go on running the old program, and -install
  # never replaces a name. Names that hold exactly the old program are
  # removed here to be made afresh; anything else under those names is
  # another tool and stays. Earlier versions made the names in bin, where
  # they shadow the system's tools: such leftovers go too.
  if(EXISTS "${multisum_program}" AND NOT IS_SYMLINK "${multisum_program}")
    multisum_remove_old_names("${multisum_command_dir}")
    if(NOT multisum_command_dir STREQUAL multisum_bin_dir)
      multisum_remove_old_names("${multisum_bin_dir}")
    endif()
  endif()
  return()
endif()

# The installed program makes its own command names with -install, so that an
# installed tree gets exactly the links a user would make by hand. A
# cross-built program that the build machine cannot run gets them from CMake,
# likewise: a hard link of the program under each free name, none replaced.
file(MAKE_DIRECTORY "${multisum_command_dir}")
set(errors "")
set(status 0)
if(MULTISUM_CROSSCOMPILING AND NOT MULTISUM_EMULATOR)
  message(STATUS "Cross-compiled, with no emulator to run it: CMake makes the command names")
  foreach(name IN LISTS multisum_names)
    set(path "${multisum_command_dir}/${name}")
    if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
      file(CREATE_LINK "${multisum_program}" "${path}" RESULT result)
      if(result EQUAL 0)
        message(STATUS "Linked ${path}")
      else()
        message(STATUS "Could not link ${path}: ${result}")
      endif()
    endif()
  endforeach()
else()
  execute_process(
    COMMAND ${MULTISUM_EMULATOR} "${multisum_program}" -install "${multisum_command_dir}"
    OUTPUT_VARIABLE report
    ERROR_VARIABLE errors
    RESULT_VARIABLE status)
  # Echo the report line by line.
  while(NOT report STREQUAL "")
    multisum_take_line(report line)
    message(STATUS "${line}")
  endwhile()
endif()
# The report does not say why a link failed, and CMake's own links report
# nothing of the kind either: judge by what is there. A name is
# made when it is a hard link of the installed program. Only such names are
# recorded, so uninstalling never removes another tool; they are recorded
# before any failure is reported, so that the uninstall target removes what
# this install did make.
multisum_inode("${multisum_program}" multisum_program_inode)
set(problems "")
foreach(name IN LISTS multisum_names)
  set(path "${multisum_command_dir}/${name}")
  if(NOT EXISTS "${path}" AND NOT IS_SYMLINK "${path}")
    string(APPEND problems "\n  ${path}: missing")
    continue()
  endif()
  set(made FALSE)
  if(NOT IS_SYMLINK "${path}" AND NOT IS_DIRECTORY "${path}")
    multisum_inode("${path}" inode)
    if(NOT inode STREQUAL "" AND inode STREQUAL multisum_program_inode)
      multisum_holds_program("${path}" made)
    endif()
  endif()
  if(NOT made)
    string(APPEND problems "\n  ${path}: another file is there (left alone)")
    continue()
  endif()
  multisum_record_file("${multisum_command_dir_listed}/${name}")
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${multisum_command_dir_listed}/${name}")
endforeach()
multisum_record_own_dirs("${MULTISUM_COMMAND_DIR}")
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "${multisum_program} -install ${multisum_command_dir} failed (${status}): ${errors}")
endif()
if(NOT problems STREQUAL "")
  message(FATAL_ERROR
    "Installing the command names failed:${problems}\n"
    "Each name must be a hard link to ${multisum_program}, made by "
    "'multisum -install ${multisum_command_dir}': the directory must be on the "
    "program's file system and writable, and the names free. See 'man multisum', "
    "INSTALL FAILURES; MULTISUM_COMMAND_DIR chooses another directory.")
endif()
