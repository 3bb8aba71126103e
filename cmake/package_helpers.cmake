# SPDX-License-Identifier: Apache-2.0
# Helpers shared by the scripts that make the release files
# (relink_packages.cmake, static_archive.cmake).

# Runs a command and stops with its error output when it fails.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${status}): ${errors}")
  endif()
endfunction()

# The time stamp that every file of a release file gets: SOURCE_DATE_EPOCH
# when it is set, `fallback` (the release date) otherwise.
function(multisum_package_epoch fallback out)
  if(DEFINED ENV{SOURCE_DATE_EPOCH} AND "$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
    set(${out} "$ENV{SOURCE_DATE_EPOCH}" PARENT_SCOPE)
  else()
    set(${out} "${fallback}" PARENT_SCOPE)
  endif()
endfunction()
