# SPDX-License-Identifier: Apache-2.0
# What the install rules and the uninstall ask of a path or a text: its
# lines, its absolute and real forms, the identity of a file (inode and
# SHA-256), and whether it can be trusted. Installed with the uninstall
# script, which needs no build folder.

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

# `path` made absolute against the working directory as the system resolves
# it, as file(INSTALL) takes a relative DESTDIR or prefix; empty stays empty.
function(multisum_absolute path what out)
  if(NOT path STREQUAL "" AND NOT IS_ABSOLUTE "${path}")
    execute_process(COMMAND pwd -P OUTPUT_VARIABLE cwd RESULT_VARIABLE status
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT status EQUAL 0 OR cwd STREQUAL "")
      message(FATAL_ERROR "Cannot tell the working directory that ${what} is relative to")
    endif()
    set(path "${cwd}/${path}")
  endif()
  set(${out} "${path}" PARENT_SCOPE)
endfunction()

# The resolved path of `path`, or "" when it does not exist.
function(multisum_real path out)
  set(${out} "" PARENT_SCOPE)
  if(EXISTS "${path}")
    file(REAL_PATH "${path}" real)
    set(${out} "${real}" PARENT_SCOPE)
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
  if(NOT inode STREQUAL "")
    file(SHA256 "${path}" sha)
    set(${out} "${inode} ${sha}" PARENT_SCOPE)
  endif()
endfunction()

# Stops with `consequence` unless the entry at `path` (not followed) is a
# `kind` ("file" or "directory") that belongs to the running user or root,
# with no write permission for anyone else: a record that another user could
# have written could lead even root's uninstall anywhere.
function(multisum_refuse_untrusted path kind consequence)
  execute_process(COMMAND ls -ldn -- "${path}" OUTPUT_VARIABLE listing RESULT_VARIABLE status
                  ERROR_QUIET)
  execute_process(COMMAND id -u OUTPUT_VARIABLE me OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0 OR NOT listing MATCHES "^(.)(....)(.)(..)(.)[^ ]*[ ]+[0-9]+[ ]+([0-9]+) ")
    message(FATAL_ERROR "Cannot tell who owns ${path}: ${consequence}")
  endif()
  set(why "")
  string(REPLACE "-" "file" type "${CMAKE_MATCH_1}")
  string(REPLACE "d" "directory" type "${type}")
  if(NOT type STREQUAL kind)
    set(why "it is no ${kind}")
  elseif(NOT CMAKE_MATCH_6 STREQUAL me AND NOT CMAKE_MATCH_6 STREQUAL "0")
    set(why "it belongs to user ${CMAKE_MATCH_6}, neither you nor root")
  elseif(CMAKE_MATCH_3 STREQUAL "w" OR CMAKE_MATCH_5 STREQUAL "w")
    string(SUBSTRING "${listing}" 0 10 mode)
    set(why "others than its owner may write it (${mode})")
  endif()
  if(NOT why STREQUAL "")
    message(FATAL_ERROR "Not trusting ${path}: ${why}: ${consequence}")
  endif()
endfunction()

# Stops with `consequence` unless the record `file` and the directory that
# holds it are trusted (multisum_refuse_untrusted).
function(multisum_refuse_untrusted_record file consequence)
  get_filename_component(dir "${file}" DIRECTORY)
  file(REAL_PATH "${dir}" dir)
  multisum_refuse_untrusted("${dir}" "directory" "${consequence}")
  multisum_refuse_untrusted("${file}" "file" "${consequence}")
endfunction()
