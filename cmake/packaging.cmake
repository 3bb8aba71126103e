# SPDX-License-Identifier: Apache-2.0
# Packages: `cpack -G DEB` (for dpkg -i) and `cpack -G TGZ` (a release
# archive), both holding what `cmake --install` installs with prefix /usr:
# the program, its nine command names as hard links in MULTISUM_COMMAND_DIR,
# the man page, the copyright file and the changelog.

set(MULTISUM_COPYRIGHT "the multisum authors" CACHE STRING
    "Copyright holders named in the package's copyright file")
set(MULTISUM_LICENSE "other" CACHE STRING
    "License of multisum, as a short name of the Debian copyright format")
set(MULTISUM_LICENSE_TEXT "No license has been chosen for this build: set MULTISUM_LICENSE and MULTISUM_LICENSE_TEXT when configuring." CACHE STRING
    "One line that states or names the license text")
set(MULTISUM_MAINTAINER "multisum maker <${MULTISUM_AUTHOR_EMAIL}>")

# Debian wants the man page and the changelog compressed, without a time
# stamp in the gzip header so that rebuilding gives the same bytes.
find_program(MULTISUM_GZIP gzip)
set(docs_dir ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${docs_dir}/copyright @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${docs_dir}/changelog @ONLY)
# Installs one document and records it for the uninstall target.
function(multisum_install_doc file destination)
  install(FILES ${file} DESTINATION ${destination})
  get_filename_component(name ${file} NAME)
  multisum_install_step(record "${destination}/${name}" "${destination}")
endfunction()
if(MULTISUM_GZIP)
  add_custom_command(
    OUTPUT ${docs_dir}/multisum.1.gz ${docs_dir}/changelog.gz
    COMMAND ${MULTISUM_GZIP} -9n -c ${PROJECT_SOURCE_DIR}/multisum.1 > ${docs_dir}/multisum.1.gz
    COMMAND ${MULTISUM_GZIP} -9n -c ${docs_dir}/changelog > ${docs_dir}/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/multisum.1 ${docs_dir}/changelog
    COMMENT "Compressing the man page and the changelog")
  add_custom_target(compressed_docs ALL DEPENDS ${docs_dir}/multisum.1.gz ${docs_dir}/changelog.gz)
  # Building the program builds everything that installing it installs.
  add_dependencies(multisum compressed_docs)
  multisum_install_doc(${docs_dir}/multisum.1.gz ${CMAKE_INSTALL_MANDIR}/man1)
  multisum_install_doc(${docs_dir}/changelog.gz ${CMAKE_INSTALL_DOCDIR})
else()
  multisum_install_doc(${PROJECT_SOURCE_DIR}/multisum.1 ${CMAKE_INSTALL_MANDIR}/man1)
  multisum_install_doc(${docs_dir}/changelog ${CMAKE_INSTALL_DOCDIR})
endif()
multisum_install_doc(${docs_dir}/copyright ${CMAKE_INSTALL_DOCDIR})

set(CPACK_PACKAGE_NAME multisum)
set(CPACK_PACKAGE_VENDOR "${MULTISUM_COPYRIGHT}")
set(CPACK_PACKAGE_CONTACT "${MULTISUM_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "nine message digest commands in one small program")
set(CPACK_PACKAGE_DESCRIPTION
    "multisum answers to md5sum, sha1sum, sha256sum, sha384sum, sha512sum,
sha3sum224, sha3sum256, sha3sum384 and sha3sum512, choosing the algorithm by
the name it is started under. It expands file-name patterns itself and
digests trimmed standard input when given no files.
.
The nine names are hard links in /usr/lib/multisum/bin, which is not on
PATH: they do not behave like the coreutils tools of the same names, so they
are used by choice, by adding that directory to PATH.")
set(CPACK_PACKAGE_HOMEPAGE_URL "${MULTISUM_AUTHOR_WEBSITE}")
set(CPACK_PACKAGE_FILE_NAME "multisum-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR "DEB;TGZ")
# The archive unpacks into one directory named after the release.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MULTISUM_MAINTAINER}")
# A static program needs nothing at run time; a shared one needs the libraries
# it links to, which dpkg-shlibdeps reads from the program itself.
if(MULTISUM_LINK STREQUAL "shared")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
endif()

# The .deb is made with prefix /usr; the names' directory must lie in it.
if(IS_ABSOLUTE "${MULTISUM_COMMAND_DIR}")
  string(REGEX REPLACE "^/usr/" "" CPACK_MULTISUM_COMMAND_DIR "${MULTISUM_COMMAND_DIR}")
else()
  set(CPACK_MULTISUM_COMMAND_DIR "${MULTISUM_COMMAND_DIR}")
endif()
set(CPACK_MULTISUM_NAMES "${MULTISUM_COMMAND_NAMES}")
set(CPACK_MULTISUM_LINK "${MULTISUM_LINK}")
set(CPACK_MULTISUM_SOURCE_DIR "${PROJECT_SOURCE_DIR}")
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/cmake/package_generator_settings.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/relink_packages.cmake)

include(CPack)
