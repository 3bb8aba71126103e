# SPDX-License-Identifier: Apache-2.0
# Makes the portable archive of the fully static program (the static_archive
# target): TOP/ laid out like a prefix, with bin/multisum stripped, the nine
# names in COMMAND_DIR as hard links of it, the man page, and in
# share/doc/multisum/ LICENSE, changelog.gz, copyright (the licences of
# everything linked in and where their sources are) and third-party/. The
# same inputs give the same bytes whatever the umask, the user or the time.
# Variables: PROGRAM STRIP TAR GZIP DPKG_QUERY TOP OUTPUT NAMES COMMAND_DIR
# DOCS_DIR SOURCE_DIR RELEASE_EPOCH COPYRIGHT CONTACT WEBSITE, and LIBRARIES:
# the static libcrypto, libc, libstdc++ and libgcc, separated by "|".
cmake_minimum_required(VERSION 3.25)

set(epoch "${RELEASE_EPOCH}")
if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()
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
  execute_process(COMMAND "${STRIP}" "${root}/bin/multisum" COMMAND_ERROR_IS_FATAL ANY)
endif()
file(COPY_FILE "${DOCS_DIR}/multisum.1.gz" "${root}/share/man/man1/multisum.1.gz")
file(COPY_FILE "${DOCS_DIR}/changelog.gz" "${doc}/changelog.gz")
file(COPY_FILE "${SOURCE_DIR}/LICENSE" "${doc}/LICENSE")
foreach(text IN ITEMS LGPL-2.1 GPL-3)
  if(EXISTS "/usr/share/common-licenses/${text}")
    file(COPY_FILE "/usr/share/common-licenses/${text}" "${doc}/third-party/${text}")
  endif()
endforeach()

# Each library linked in, with its licence and, when dpkg knows it, the
# Debian package that holds it and that package's source: the exact sources
# of what was linked in.
string(REPLACE "|" ";" libraries "${LIBRARIES}")
set(roles "libcrypto (OpenSSL 3)" "the GNU C Library" "libstdc++" "libgcc")
set(gcc "GPL-3+ with the GCC Runtime Library Exception 3.1")
set(licences "Apache-2.0" "LGPL-2.1+" "${gcc}" "${gcc}")
set(linked "")
set(sources "")
foreach(i RANGE 3)
  list(GET libraries ${i} library)
  list(GET roles ${i} role)
  list(GET licences ${i} licence)
  set(origin "")
  file(REAL_PATH "${library}" real)
  foreach(path IN ITEMS "${real}" "${library}")
    if(DPKG_QUERY AND NOT origin MATCHES "^[^ ]+ [^ ]+ [^ ]+$")
      execute_process(COMMAND "${DPKG_QUERY}" -S "${path}" OUTPUT_VARIABLE owner ERROR_QUIET)
      if(owner MATCHES "^([^:,]+(:[^:, ]+)?): ")
        set(package "${CMAKE_MATCH_1}")
        execute_process(COMMAND "${DPKG_QUERY}" -W "-f=\${source:Package} \${source:Version} \${Version}" "${package}"
                        OUTPUT_VARIABLE origin ERROR_QUIET)
      endif()
    endif()
  endforeach()
  if(NOT origin MATCHES "^([^ ]+) ([^ ]+) ([^ ]+)$")
    string(APPEND linked "  - ${role}, ${licence}:\n    ${library}\n")
    continue()
  endif()
  string(REPLACE " " ";" origin "${origin}")
  list(GET origin 0 source)
  list(GET origin 1 source_version)
  list(GET origin 2 version)
  string(REGEX REPLACE ":.*" "" package "${package}")
  string(APPEND linked "  - ${role}, ${licence}:\n"
                       "    Debian package ${package} ${version}, source ${source} ${source_version}\n")
  list(APPEND sources "${source}/${source_version}")
  # The package's own notices, once per source package.
  if(EXISTS "/usr/share/doc/${package}/copyright" AND NOT EXISTS "${doc}/third-party/${source}.copyright")
    file(COPY_FILE "/usr/share/doc/${package}/copyright" "${doc}/third-party/${source}.copyright")
  endif()
endforeach()
list(REMOVE_DUPLICATES sources)
set(where "")
foreach(source IN LISTS sources)
  string(REPLACE "/" "=" version "${source}")
  string(APPEND where "  - apt-get source ${version}\n    https://snapshot.debian.org/package/${source}/\n")
endforeach()
if(where STREQUAL "")
  set(where "  - the sources of the build system's libraries named above\n")
endif()
string(REGEX REPLACE "\n$" "" linked "${linked}")
string(REGEX REPLACE "\n$" "" where "${where}")
file(READ "${CMAKE_CURRENT_LIST_DIR}/static-copyright.in" text)
string(CONFIGURE "${text}" text @ONLY)
file(WRITE "${doc}/copyright" "${text}")

# The names are hard links of the program, as -install would make them.
foreach(name IN LISTS NAMES)
  file(CREATE_LINK "${root}/bin/multisum" "${root}/${COMMAND_DIR}/${name}")
endforeach()

# Fixed modes whatever the umask (directories and the program 0755, the
# rest 0644), owner 0, sorted names, one time, gzip without name or time.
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
