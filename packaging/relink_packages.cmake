# SPDX-License-Identifier: Apache-2.0
# CPack post-build script for the .deb. CPack's archive writer stores every
# hard link as a full copy of its file, so the package would hold the program
# ten times. This rebuilds the package from its own contents with dpkg-deb,
# which keeps hard links: the nine names are links of the program again. It
# also names the changelog as Debian's (changelog.Debian.gz), adds the
# lintian overrides and fixes what the build machine would leak into the
# package: modes (whatever the umask) and times (SOURCE_DATE_EPOCH when set,
# the release date otherwise). CPack passes on only variables named CPACK_*:
# packaging.cmake sets CPACK_MULTISUM_NAMES, _COMMAND_DIR (relative to /usr),
# _SOURCE_DIR and _RELEASE_EPOCH.
cmake_minimum_required(VERSION 3.25)

set(epoch "${CPACK_MULTISUM_RELEASE_EPOCH}")
if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(epoch "$ENV{SOURCE_DATE_EPOCH}")
endif()
find_program(DPKG_DEB dpkg-deb REQUIRED)
set(work "${CPACK_TEMPORARY_DIRECTORY}/relink")
set(root "${work}/root")
set(doc "usr/share/doc/multisum")
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  execute_process(COMMAND ${DPKG_DEB} --raw-extract "${package}" "${root}" COMMAND_ERROR_IS_FATAL ANY)
  foreach(name IN LISTS CPACK_MULTISUM_NAMES)
    set(path "${root}/usr/${CPACK_MULTISUM_COMMAND_DIR}/${name}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "The package lacks ${CPACK_MULTISUM_COMMAND_DIR}/${name}")
    endif()
    file(REMOVE "${path}")
    file(CREATE_LINK "${root}/usr/bin/multisum" "${path}")
  endforeach()
  # Installed-Size counted every copy; count the program once.
  file(SIZE "${root}/usr/bin/multisum" program_size)
  file(READ "${root}/DEBIAN/control" control)
  string(REGEX MATCH "Installed-Size: ([0-9]+)" _ "${control}")
  math(EXPR kib "${CMAKE_MATCH_1} - (9 * ${program_size}) / 1024")
  string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${kib}" control "${control}")
  file(WRITE "${root}/DEBIAN/control" "${control}")
  # The changelog of a package with a Debian revision is Debian's.
  file(RENAME "${root}/${doc}/changelog.gz" "${root}/${doc}/changelog.Debian.gz")
  file(READ "${root}/DEBIAN/md5sums" sums)
  string(REPLACE "  ${doc}/changelog.gz\n" "  ${doc}/changelog.Debian.gz\n" sums "${sums}")
  set(overrides "usr/share/lintian/overrides/multisum")
  file(READ "${CPACK_MULTISUM_SOURCE_DIR}/packaging/lintian-overrides" text)
  file(WRITE "${root}/${overrides}" "${text}")
  file(MD5 "${root}/${overrides}" sum)
  file(WRITE "${root}/DEBIAN/md5sums" "${sums}${sum}  ${overrides}\n")
  # Directories and the program 0755, every other file 0644; one time for
  # all, which dpkg-deb also gives the archive members.
  execute_process(COMMAND chmod -R u=rwX,go=rX "${root}" COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND find "${root}" -exec touch -h -d "@${epoch}" {} + COMMAND_ERROR_IS_FATAL ANY)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
                  ${DPKG_DEB} --root-owner-group -Zxz --build "${root}" "${package}" COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${work}")
endforeach()
