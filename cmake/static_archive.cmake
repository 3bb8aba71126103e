# SPDX-License-Identifier: Apache-2.0
# Makes the portable archive of the fully static program (the static_archive
# target): TOP/ laid out like a prefix, with
#   bin/multisum                      stripped
#   COMMAND_DIR/<name>                the nine names, hard links of it
#   share/man/man1/multisum.1.gz
#   share/doc/multisum/               LICENSE, changelog.gz, copyright (the
#                                     licences of everything linked in and
#                                     where their sources are), third-party/
# The same inputs give the same bytes whatever the umask, the user or the
# time: fixed modes, owner 0, sorted names, one time stamp, gzip without a
# name or time.
# Variables: PROGRAM STRIP TAR GZIP DPKG_QUERY TOP OUTPUT NAMES COMMAND_DIR
# DOCS_DIR SOURCE_DIR RELEASE_EPOCH COPYRIGHT CONTACT WEBSITE, and LIBRARIES:
# the static libcrypto, libc, libstdc++ and libgcc, separated by "|".
cmake_minimum_required(VERSION 3.25)

include("${CMAKE_CURRENT_LIST_DIR}/package_helpers.cmake")

multisum_package_epoch("${RELEASE_EPOCH}" epoch)
if(NOT TAR OR NOT GZIP)
  message(FATAL_ERROR "The archive needs tar and gzip")
endif()

set(work "${OUTPUT}.stage")
set(root "${work}/${TOP}")
set(doc "${root}/share/doc/multisum")
file(REMOVE_RECURSE "${work}")
file(MAKE_DIRECTORY "${root}/bin" "${root}/${COMMAND_DIR}" "${root}/share/man/man1" "${doc}/third-party")

file(COPY_FILE "${PROGRAM}" "${root}/bin/multisum")
if(STRIP)
  run("${STRIP}" "${root}/bin/multisum")
endif()
file(COPY_FILE "${DOCS_DIR}/multisum.1.gz" "${root}/share/man/man1/multisum.1.gz")
file(COPY_FILE "${DOCS_DIR}/changelog.gz" "${doc}/changelog.gz")
file(COPY_FILE "${SOURCE_DIR}/LICENSE" "${doc}/LICENSE")
foreach(text IN ITEMS LGPL-2.1 GPL-3)
  if(EXISTS "/usr/share/common-licenses/${text}")
    file(COPY_FILE "/usr/share/common-licenses/${text}" "${doc}/third-party/${text}")
  endif()
endforeach()

# The Debian package that holds `library`, and its source package and
# version: the exact sources of what was linked in.
function(library_origin library out)
  set(${out} "" PARENT_SCOPE)
  if(NOT DPKG_QUERY)
    return()
  endif()
  file(REAL_PATH "${library}" real)
  foreach(path IN ITEMS "${real}" "${library}")
    execute_process(COMMAND "${DPKG_QUERY}" -S "${path}" OUTPUT_VARIABLE owner
                    RESULT_VARIABLE status ERROR_QUIET)
    if(status EQUAL 0 AND owner MATCHES "^([^:,]+(:[^:, ]+)?): ")
      set(package "${CMAKE_MATCH_1}")
      execute_process(COMMAND "${DPKG_QUERY}" -W "-f=\${source:Package} \${source:Version} \${Version}" "${package}"
                      OUTPUT_VARIABLE origin RESULT_VARIABLE status ERROR_QUIET)
      if(status EQUAL 0 AND origin MATCHES "^([^ ]+) ([^ ]+) ([^ ]+)$")
        set(${out} "${package};${CMAKE_MATCH_1};${CMAKE_MATCH_2};${CMAKE_MATCH_3}" PARENT_SCOPE)
        return()
      endif()
    endif()
  endforeach()
endfunction()

string(REPLACE "|" ";" libraries "${LIBRARIES}")
set(roles "libcrypto (OpenSSL 3)" "the GNU C Library" "libstdc++" "libgcc")
set(licences "Apache-2.0" "LGPL-2.1+" "GPL-3+ with the GCC Runtime Library Exception 3.1"
             "GPL-3+ with the GCC Runtime Library Exception 3.1")
set(linked "")
set(sources "")
foreach(i RANGE 3)
  list(GET libraries ${i} library)
  list(GET roles ${i} role)
  list(GET licences ${i} licence)
  library_origin("${library}" origin)
  if(origin STREQUAL "")
    string(APPEND linked " - ${role}, ${licence}:\n   ${library}\n")
    continue()
  endif()
  list(GET origin 0 package)
  list(GET origin 1 source)
  list(GET origin 2 source_version)
  list(GET origin 3 version)
  string(REGEX REPLACE ":.*" "" package_name "${package}")
  string(APPEND linked " - ${role}, ${licence}:\n"
                       "   Debian package ${package_name} ${version}, source ${source} ${source_version}\n")
  list(APPEND sources "${source}=${source_version}")
  # The package's own notices, once per source package.
  set(notice "/usr/share/doc/${package_name}/copyright")
  if(EXISTS "${notice}" AND NOT EXISTS "${doc}/third-party/${source}.copyright")
    file(COPY_FILE "${notice}" "${doc}/third-party/${source}.copyright")
  endif()
endforeach()
list(REMOVE_DUPLICATES sources)
set(where "")
foreach(source IN LISTS sources)
  string(REPLACE "=" "/" snapshot "${source}")
  string(APPEND where " - apt-get source ${source}\n   https://snapshot.debian.org/package/${snapshot}/\n")
endforeach()
if(where STREQUAL "")
  set(where " - the sources of the build system's libraries named above\n")
endif()
string(REPLACE "\n" "\n " linked " ${linked}")
string(REPLACE "\n" "\n " where " ${where}")
string(REGEX REPLACE "\n $" "" linked "${linked}")
string(REGEX REPLACE "\n $" "" where "${where}")

file(WRITE "${doc}/copyright" "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: multisum
Upstream-Contact: ${CONTACT}
Source: ${WEBSITE}

Files: *
Copyright: ${COPYRIGHT}
License: Apache-2.0

Files: bin/multisum ${COMMAND_DIR}/*
Copyright: ${COPYRIGHT}
 The OpenSSL Project Authors
 Free Software Foundation, Inc., and the contributors to the GNU C Library
 and to GCC's runtime libraries
License: Apache-2.0 and LGPL-2.1+ and GPL-3+ with GCC-exception-3.1 exception
Comment: The program is linked fully statically: besides multisum's own code
 (Apache-2.0) it holds parts of these libraries, each under its licence:
 .
${linked}
 .
 Their copyright notices are in share/doc/multisum/third-party/. The
 corresponding sources are the Debian source packages at those versions:
 .
${where}
 .
 multisum's own sources are in multisum's source archive of the same
 release, so the program can be linked again with another version of any of
 these libraries, as the LGPL provides.

License: Apache-2.0
 Licensed under the Apache License, Version 2.0 (the \"License\"); you may not
 use this file except in compliance with the License. The full text is in
 share/doc/multisum/LICENSE.
 .
 Unless required by applicable law or agreed to in writing, software
 distributed under the License is distributed on an \"AS IS\" BASIS, WITHOUT
 WARRANTIES OR CONDITIONS OF ANY KIND, either express or implied. See the
 License for the specific language governing permissions and limitations
 under the License.

License: LGPL-2.1+
 The GNU C Library is free software; you can redistribute it and/or modify
 it under the terms of the GNU Lesser General Public License as published by
 the Free Software Foundation; either version 2.1 of the License, or (at
 your option) any later version. The full text is in
 share/doc/multisum/third-party/LGPL-2.1.

License: GPL-3+ with GCC-exception-3.1 exception
 GCC's runtime libraries are free software; you can redistribute them and/or
 modify them under the terms of the GNU General Public License as published
 by the Free Software Foundation; either version 3, or (at your option) any
 later version. The full text is in share/doc/multisum/third-party/GPL-3.
 .
 Under the GCC Runtime Library Exception, version 3.1, a program compiled
 with GCC may combine these libraries with independent modules and be
 conveyed under terms of its own choice. The exception's text is in the GCC
 notices in share/doc/multisum/third-party/.
")

# The names are hard links of the program, as -install would make them.
foreach(name IN LISTS NAMES)
  file(CREATE_LINK "${root}/bin/multisum" "${root}/${COMMAND_DIR}/${name}")
endforeach()

# Fixed modes whatever the umask: directories and the program 0755,
# everything else 0644.
execute_process(
  COMMAND "${TAR}" --format=gnu --sort=name --owner=0 --group=0 --numeric-owner
          "--mtime=@${epoch}" --mode=u=rwX,go=rX -cf - -C "${work}" "${TOP}"
  COMMAND "${GZIP}" -9n
  OUTPUT_FILE "${OUTPUT}"
  RESULTS_VARIABLE statuses
  ERROR_VARIABLE errors)
if(NOT statuses STREQUAL "0;0")
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "Archiving ${TOP} failed (${statuses}): ${errors}")
endif()
file(REMOVE_RECURSE "${work}")
