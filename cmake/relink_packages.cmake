# SPDX-License-Identifier: Apache-2.0
# CPack post-build script for the .deb. CPack's archive writer stores every
# hard link as a full copy of its file, so the package would hold the program
# ten times and install ten separate files. This rebuilds the package from
# its own contents with dpkg-deb, which keeps hard links: the nine names are
# hard links of the program again. It also names the changelog as Debian's
# (changelog.Debian.gz), adds the lintian overrides (why the names are hard
# links) and fixes what the build machine would otherwise
# leak into the package: modes (whatever the umask) and times
# (SOURCE_DATE_EPOCH when set, the release date otherwise).
# Set by CPack: CPACK_PACKAGE_FILES, CPACK_TEMPORARY_DIRECTORY; by
# packaging.cmake (CPack passes on only variables named CPACK_*):
# CPACK_MULTISUM_NAMES, CPACK_MULTISUM_COMMAND_DIR (relative to /usr),
# CPACK_MULTISUM_SOURCE_DIR, CPACK_MULTISUM_RELEASE_EPOCH.

cmake_minimum_required(VERSION 3.25)

# Makes the nine names under `root`/`command_dir` hard links of
# `root`/`program`.
function(relink root program command_dir)
  foreach(name IN LISTS CPACK_MULTISUM_NAMES)
    set(path "${root}/${command_dir}/${name}")
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "The package lacks ${command_dir}/${name}")
    endif()
    file(REMOVE "${path}")
    file(CREATE_LINK "${root}/${program}" "${path}")
  endforeach()
endfunction()

include("${CMAKE_CURRENT_LIST_DIR}/package_helpers.cmake")

multisum_package_epoch("${CPACK_MULTISUM_RELEASE_EPOCH}" epoch)

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(work "${CPACK_TEMPORARY_DIRECTORY}/relink")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  find_program(DPKG_DEB dpkg-deb REQUIRED)
  run(${DPKG_DEB} --raw-extract "${package}" "${work}/root")
  relink("${work}/root" "usr/bin/multisum" "usr/${CPACK_MULTISUM_COMMAND_DIR}")
  # Installed-Size counted every copy; count the program once.
  file(SIZE "${work}/root/usr/bin/multisum" program_size)
  file(READ "${work}/root/DEBIAN/control" control)
  string(REGEX MATCH "Installed-Size: ([0-9]+)" _ "${control}")
  math(EXPR kib "${CMAKE_MATCH_1} - (9 * ${program_size}) / 1024")
  string(REGEX REPLACE "Installed-Size: [0-9]+" "Installed-Size: ${kib}" control "${control}")
  file(WRITE "${work}/root/DEBIAN/control" "${control}")
  # The changelog of a package with a Debian revision is Debian's.
  set(doc "usr/share/doc/multisum")
  file(RENAME "${work}/root/${doc}/changelog.gz" "${work}/root/${doc}/changelog.Debian.gz")
  file(READ "${work}/root/DEBIAN/md5sums" sums)
  string(REPLACE "  ${doc}/changelog.gz\n" "  ${doc}/changelog.Debian.gz\n" sums "${sums}")
  file(WRITE "${work}/root/DEBIAN/md5sums" "${sums}")
  set(overrides "${work}/root/usr/share/lintian/overrides/multisum")
  file(READ "${CPACK_MULTISUM_SOURCE_DIR}/packaging/lintian-overrides" text)
  file(WRITE "${overrides}" "${text}")
  file(MD5 "${overrides}" sum)
  file(APPEND "${work}/root/DEBIAN/md5sums" "${sum}  usr/share/lintian/overrides/multisum\n")
  # Directories and the program 0755, every other file 0644; one time for
  # all, which dpkg-deb also gives the archive members.
  find_program(CHMOD chmod REQUIRED)
  find_program(FIND find REQUIRED)
  find_program(TOUCH touch REQUIRED)
  run(${CHMOD} -R u=rwX,go=rX "${work}/root")
  run(${FIND} "${work}/root" -exec ${TOUCH} -h -d "@${epoch}" {} +)
  run(${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${epoch}
      ${DPKG_DEB} --root-owner-group -Zxz --build "${work}/root" "${package}")
  file(REMOVE_RECURSE "${work}")
endforeach()
