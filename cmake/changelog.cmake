# SPDX-License-Identifier: Apache-2.0
# CHANGELOG.md is the one record of releases: its sections, headed
# "## VERSION - YYYY-MM-DD", give the release date of the project version
# (for the man page and as the default time stamp of the packages) and the
# Debian package's changelog.
#
# Included, it defines multisum_release_date(). Run as a script it writes
# the Debian changelog:
#   cmake -DCHANGELOG=CHANGELOG.md -DOUTPUT=changelog -DMAINTAINER="..." \
#         -DVERSION=PROJECT_VERSION -DREVISION=N -P changelog.cmake
# The entry of VERSION is VERSION-N, the older ones' revision 1. The
# distribution field is "upstream": these packages are no upload to any of
# Debian's suites.

# Reads the changelog into `out` as a list of lines. Semicolons and square
# brackets would split or join list items, so they are stood in for by
# control characters that Markdown text does not hold.
function(multisum_changelog_lines changelog out)
  file(READ "${changelog}" text)
  string(ASCII 1 semicolon)
  string(ASCII 2 open)
  string(ASCII 3 close)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open}" text "${text}")
  string(REPLACE "]" "${close}" text "${text}")
  string(REPLACE "\n" ";" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Undoes the stand-ins of multisum_changelog_lines in `var`.
function(multisum_changelog_restore var)
  string(ASCII 1 semicolon)
  string(ASCII 2 open)
  string(ASCII 3 close)
  string(REPLACE "${semicolon}" ";" text "${${var}}")
  string(REPLACE "${open}" "[" text "${text}")
  string(REPLACE "${close}" "]" text "${text}")
  set(${var} "${text}" PARENT_SCOPE)
endfunction()

set(multisum_section_regex "^## ([0-9][0-9A-Za-z.+~]*) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")

# Seconds since the epoch at midnight UTC of the given day (days from the
# civil calendar, proleptic Gregorian).
function(multisum_day_epoch year month day out)
  math(EXPR y "${year}")
  math(EXPR m "${month}")
  math(EXPR d "${day}")
  if(m LESS_EQUAL 2)
    math(EXPR y "${y} - 1")
    math(EXPR mp "${m} + 9")
  else()
    math(EXPR mp "${m} - 3")
  endif()
  math(EXPR era "${y} / 400")
  math(EXPR yoe "${y} - ${era} * 400")
  math(EXPR doy "(153 * ${mp} + 2) / 5 + ${d} - 1")
  math(EXPR doe "${yoe} * 365 + ${yoe} / 4 - ${yoe} / 100 + ${doy}")
  math(EXPR days "${era} * 146097 + ${doe} - 719468")
  math(EXPR seconds "${days} * 86400")
  set(${out} "${seconds}" PARENT_SCOPE)
endfunction()

# Sets `date_out` to the release date (YYYY-MM-DD) of `version` and
# `epoch_out` to its midnight UTC; fails when the changelog has no section
# for the version, so that a version bump cannot go out undocumented.
function(multisum_release_date changelog version date_out epoch_out)
  multisum_changelog_lines("${changelog}" lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "${multisum_section_regex}" AND CMAKE_MATCH_1 STREQUAL version)
      set(${date_out} "${CMAKE_MATCH_2}-${CMAKE_MATCH_3}-${CMAKE_MATCH_4}" PARENT_SCOPE)
      multisum_day_epoch(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} epoch)
      set(${epoch_out} "${epoch}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "${changelog} has no section \"## ${version} - YYYY-MM-DD\" for the project version")
endfunction()

# Sets `out` to the years of the releases up to `version`, as a copyright
# notice gives them: "2026", or "2026-2028".
function(multisum_copyright_years changelog version out)
  multisum_changelog_lines("${changelog}" lines)
  set(first "")
  set(last "")
  set(counting FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "${multisum_section_regex}")
      if(CMAKE_MATCH_1 STREQUAL version)
        set(counting TRUE)
        set(last "${CMAKE_MATCH_2}")
      endif()
      if(counting)
        set(first "${CMAKE_MATCH_2}")  # sections go newest first
      endif()
    endif()
  endforeach()
  if(first STREQUAL last)
    set(${out} "${last}" PARENT_SCOPE)
  else()
    set(${out} "${first}-${last}" PARENT_SCOPE)
  endif()
endfunction()

# Appends `text` to the variable `out`, wrapped at 78 columns: the first
# line starts with `first`, the others with `rest`. Markdown's code quotes
# become double quotes.
function(multisum_wrap out text first rest)
  string(REPLACE "`" "\"" text "${text}")
  string(REGEX REPLACE "[ \t]+" ";" words "${text}")
  set(result "${${out}}")
  set(line "${first}")
  set(line_empty TRUE)
  foreach(word IN LISTS words)
    if(word STREQUAL "")
      continue()
    endif()
    string(LENGTH "${line} ${word}" length)
    if(line_empty)
      string(APPEND line "${word}")
      set(line_empty FALSE)
    elseif(length GREATER 78)
      string(APPEND result "${line}\n")
      set(line "${rest}${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  string(APPEND result "${line}\n")
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

if(NOT CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  return()
endif()

# Script mode: one Debian changelog entry per section, newest first as in
# the file. A plain paragraph becomes an item of its own, a "### Heading"
# an item whose list follows as sub-items.
multisum_changelog_lines("${CHANGELOG}" lines)
set(result "")
set(version "")
set(paragraph "")
set(kind "")       # what `paragraph` is: text or bullet
set(sub FALSE)     # whether bullets belong to a heading
macro(flush_paragraph)
  if(NOT paragraph STREQUAL "")
    if(kind STREQUAL "bullet" AND sub)
      multisum_wrap(result "${paragraph}" "    - " "      ")
    else()
      multisum_wrap(result "${paragraph}" "  * " "    ")
    endif()
  endif()
  set(paragraph "")
  set(kind "")
endmacro()
macro(flush_entry)
  flush_paragraph()
  if(NOT version STREQUAL "")
    string(APPEND result "\n -- ${MAINTAINER}  ${date}\n")
  endif()
endmacro()

foreach(line IN LISTS lines)
  if(line MATCHES "${multisum_section_regex}")
    flush_entry()
    if(NOT result STREQUAL "")
      string(APPEND result "\n")
    endif()
    set(version "${CMAKE_MATCH_1}")
    multisum_day_epoch(${CMAKE_MATCH_2} ${CMAKE_MATCH_3} ${CMAKE_MATCH_4} epoch)
    # string(TIMESTAMP) reports the time SOURCE_DATE_EPOCH names.
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    string(TIMESTAMP date "%a, %d %b %Y %H:%M:%S +0000" UTC)
    if(version STREQUAL VERSION)
      set(revision "${REVISION}")
    else()
      set(revision 1)
    endif()
    string(APPEND result "multisum (${version}-${revision}) upstream; urgency=medium\n\n")
    set(sub FALSE)
  elseif(version STREQUAL "")
    continue()  # the file's own title and preface
  elseif(line MATCHES "^### (.*)$")
    flush_paragraph()
    multisum_wrap(result "${CMAKE_MATCH_1}:" "  * " "    ")
    set(sub TRUE)
  elseif(line MATCHES "^- (.*)$")
    flush_paragraph()
    set(paragraph "${CMAKE_MATCH_1}")
    set(kind bullet)
  elseif(line MATCHES "^[ \t]*$")
    flush_paragraph()
  else()
    string(STRIP "${line}" text)
    if(kind STREQUAL "")
      set(kind text)
    endif()
    string(APPEND paragraph " ${text}")
  endif()
endforeach()
flush_entry()
if(version STREQUAL "")
  message(FATAL_ERROR "${CHANGELOG} holds no section \"## VERSION - YYYY-MM-DD\"")
endif()
multisum_changelog_restore(result)
file(WRITE "${OUTPUT}" "${result}")
