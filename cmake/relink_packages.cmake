# SPDX-License-Identifier: Apache-2.0
# CPack post-build script. CPack's archive writer stores every hard link as a
# full copy of its file, so the packages would hold the program ten times and
# install ten separate files. This rebuilds each package from its own
# contents with the nine names as hard links of the program again, using
# dpkg-deb for the .deb and tar for the .tar.gz (both keep hard links).
# The .deb also gets its lintian overrides, which say why the names are hard
# links and, for a static build, why the program is static.
# Set by CPack: CPACK_PACKAGE_FILES, CPACK_TEMPORARY_DIRECTORY; by
# packaging.cmake (CPack passes on only variables named CPACK_*):
# CPACK_MULTISUM_NAMES, CPACK_MULTISUM_COMMAND_DIR (relative to /usr),
# CPACK_MULTISUM_LINK, CPACK_MULTISUM_SOURCE_DIR.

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

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} failed (${status}): ${errors}")
  endif()
endfunction()

foreach(package IN LISTS CPACK_PACKAGE_FILES)
  set(work "${CPACK_TEMPORARY_DIRECTORY}/relink")
  file(REMOVE_RECURSE "${work}")
  file(MAKE_DIRECTORY "${work}")
  if(package MATCHES "\\.deb$")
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
    set(overrides "${work}/root/usr/share/lintian/overrides/multisum")
    file(READ "${CPACK_MULTISUM_SOURCE_DIR}/packaging/lintian-overrides" text)
    if(NOT CPACK_MULTISUM_LINK STREQUAL "shared")
      file(READ "${CPACK_MULTISUM_SOURCE_DIR}/packaging/lintian-overrides-static" static)
      string(APPEND text "${static}")
    endif()
    file(WRITE "${overrides}" "${text}")
    file(CHMOD "${overrides}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    file(MD5 "${overrides}" sum)
    file(APPEND "${work}/root/DEBIAN/md5sums" "${sum}  usr/share/lintian/overrides/multisum\n")
    run(${DPKG_DEB} --root-owner-group -Zxz --build "${work}/root" "${package}")
  elseif(package MATCHES "\\.tar\\.gz$")
    find_program(TAR tar REQUIRED)
    run(${TAR} -xzf "${package}" -C "${work}")
    file(GLOB top RELATIVE "${work}" "${work}/*")
    relink("${work}/${top}" "bin/multisum" "${CPACK_MULTISUM_COMMAND_DIR}")
    run(${TAR} --owner=0 --group=0 --numeric-owner --sort=name -czf "${package}" -C "${work}" "${top}")
  endif()
  file(REMOVE_RECURSE "${work}")
endforeach()
