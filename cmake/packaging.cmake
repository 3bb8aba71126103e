# SPDX-License-Identifier: Apache-2.0
# What a release delivers besides the program:
#   - the man page and the Debian changelog, both generated: the version and
#     the date come from project() and CHANGELOG.md, nowhere else;
#   - `cpack -G DEB`: the Debian package, made from a MULTISUM_LINK=shared
#     build, as distributions want (security updates of libcrypto reach it);
#   - the `static_archive` target: the fully static program as a portable
#     archive, multisum-VERSION-linux-ARCH-static.tar.gz, with the licences
#     of everything linked into it.
# scripts/release.sh makes them all, with the source archive and the sums.

include(${PROJECT_SOURCE_DIR}/cmake/changelog.cmake)

set(MULTISUM_COPYRIGHT "the multisum authors" CACHE STRING
    "Copyright holders named in the packages' copyright files")
set(MULTISUM_MAINTAINER "multisum maker <${MULTISUM_AUTHOR_EMAIL}>" CACHE STRING
    "Package maintainer (\"Name <e-mail>\"), for the .deb's Maintainer field and its changelog")
if(NOT MULTISUM_MAINTAINER MATCHES "^[^<>\n]+ <[^<>@ \n]+@[^<> \n]+>$")
  message(FATAL_ERROR "MULTISUM_MAINTAINER must read \"Name <address>\", not \"${MULTISUM_MAINTAINER}\"")
endif()
# The .deb is upstream's own packaging, version VERSION-REVISION: a
# distribution's own package of the same version stays apart from it.
set(MULTISUM_DEBIAN_REVISION 1 CACHE STRING "Debian revision of the .deb (its version is VERSION-REVISION)")
if(NOT MULTISUM_DEBIAN_REVISION MATCHES "^[0-9][0-9A-Za-z.+~]*$")
  message(FATAL_ERROR "MULTISUM_DEBIAN_REVISION must start with a digit and hold only letters, digits and . + ~, "
                      "not \"${MULTISUM_DEBIAN_REVISION}\"")
endif()

# The release date, from the project version's section of CHANGELOG.md. It
# dates the man page, and stamps the packages' files when SOURCE_DATE_EPOCH
# is not set (scripts/release.sh sets it to the commit's time).
set(changelog_md ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog_md})
multisum_release_date(${changelog_md} ${PROJECT_VERSION} MULTISUM_RELEASE_DATE MULTISUM_RELEASE_EPOCH)
multisum_copyright_years(${changelog_md} ${PROJECT_VERSION} MULTISUM_COPYRIGHT_YEARS)

# Debian wants the man page and the changelog compressed, without a time
# stamp in the gzip header so that rebuilding gives the same bytes.
set(docs_dir ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/multisum.1.in ${docs_dir}/multisum.1 @ONLY)
set(MULTISUM_MAN_PAGE ${docs_dir}/multisum.1)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${docs_dir}/copyright @ONLY)
# Installs one document and records it for the uninstall target.
function(multisum_install_doc file destination)
  install(FILES ${file} DESTINATION ${destination})
  get_filename_component(name ${file} NAME)
  multisum_install_step(record "${destination}/${name}" "${destination}")
endfunction()
add_custom_command(
  OUTPUT ${docs_dir}/changelog
  COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${changelog_md} -DOUTPUT=${docs_dir}/changelog
          "-DMAINTAINER=${MULTISUM_MAINTAINER}" -DVERSION=${PROJECT_VERSION}
          -DREVISION=${MULTISUM_DEBIAN_REVISION} -P ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake
  DEPENDS ${changelog_md} ${PROJECT_SOURCE_DIR}/cmake/changelog.cmake
  COMMENT "Writing the Debian changelog from CHANGELOG.md"
  VERBATIM)
find_program(MULTISUM_GZIP gzip)
if(MULTISUM_GZIP)
  add_custom_command(
    OUTPUT ${docs_dir}/multisum.1.gz ${docs_dir}/changelog.gz
    COMMAND ${MULTISUM_GZIP} -9n -c ${docs_dir}/multisum.1 > ${docs_dir}/multisum.1.gz
    COMMAND ${MULTISUM_GZIP} -9n -c ${docs_dir}/changelog > ${docs_dir}/changelog.gz
    DEPENDS ${docs_dir}/multisum.1 ${docs_dir}/changelog
    COMMENT "Compressing the man page and the changelog")
  add_custom_target(compressed_docs ALL DEPENDS ${docs_dir}/multisum.1.gz ${docs_dir}/changelog.gz)
  multisum_install_doc(${docs_dir}/multisum.1.gz ${CMAKE_INSTALL_MANDIR}/man1)
  multisum_install_doc(${docs_dir}/changelog.gz ${CMAKE_INSTALL_DOCDIR})
else()
  add_custom_target(compressed_docs ALL DEPENDS ${docs_dir}/changelog)
  multisum_install_doc(${docs_dir}/multisum.1 ${CMAKE_INSTALL_MANDIR}/man1)
  multisum_install_doc(${docs_dir}/changelog ${CMAKE_INSTALL_DOCDIR})
endif()
# Building the program builds everything that installing it installs.
add_dependencies(multisum compressed_docs)
multisum_install_doc(${docs_dir}/copyright ${CMAKE_INSTALL_DOCDIR})

# The files a package holds get fixed times: SOURCE_DATE_EPOCH when it is
# set while packaging, the release date otherwise.
set(CPACK_MULTISUM_RELEASE_EPOCH "${MULTISUM_RELEASE_EPOCH}")

# The architecture in Debian's words, which the archives' names use too.
if(DEFINED MULTISUM_CROSS_ARCH)
  set(MULTISUM_ARCH "${MULTISUM_CROSS_ARCH}")
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(MULTISUM_ARCH amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
  set(MULTISUM_ARCH i386)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(MULTISUM_ARCH arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^armv7")
  set(MULTISUM_ARCH armhf)
else()
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" MULTISUM_ARCH)
endif()

# The portable archive of the static program.
if(NOT MULTISUM_LINK STREQUAL "shared")
  string(TOLOWER "${CMAKE_SYSTEM_NAME}" system)
  set(archive_name multisum-${PROJECT_VERSION}-${system}-${MULTISUM_ARCH}-static)
  find_program(MULTISUM_TAR tar)
  find_program(MULTISUM_DPKG_QUERY dpkg-query)
  # The libraries linked into the program, whose licences and sources the
  # archive names.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libc.a
                  OUTPUT_VARIABLE libc OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.a
                  OUTPUT_VARIABLE libstdcxx OUTPUT_STRIP_TRAILING_WHITESPACE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-libgcc-file-name
                  OUTPUT_VARIABLE libgcc OUTPUT_STRIP_TRAILING_WHITESPACE)
  add_custom_target(static_archive
    COMMAND ${CMAKE_COMMAND}
            -DPROGRAM=$<TARGET_FILE:multisum> -DSTRIP=${CMAKE_STRIP}
            -DTAR=${MULTISUM_TAR} -DGZIP=${MULTISUM_GZIP} -DDPKG_QUERY=${MULTISUM_DPKG_QUERY}
            -DTOP=${archive_name} -DOUTPUT=${PROJECT_BINARY_DIR}/${archive_name}.tar.gz
            "-DNAMES=${MULTISUM_COMMAND_NAMES}" -DCOMMAND_DIR=lib/multisum/bin
            -DDOCS_DIR=${docs_dir} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DRELEASE_EPOCH=${MULTISUM_RELEASE_EPOCH}
            "-DCOPYRIGHT=${MULTISUM_COPYRIGHT_YEARS} ${MULTISUM_COPYRIGHT}" "-DCONTACT=${MULTISUM_AUTHOR_EMAIL}"
            "-DWEBSITE=${MULTISUM_AUTHOR_WEBSITE}"
            "-DLIBRARIES=${OPENSSL_CRYPTO_LIBRARY}|${libc}|${libstdcxx}|${libgcc}"
            -P ${PROJECT_SOURCE_DIR}/cmake/static_archive.cmake
    DEPENDS multisum compressed_docs ${PROJECT_SOURCE_DIR}/cmake/static_archive.cmake
    COMMENT "Making ${archive_name}.tar.gz"
    VERBATIM)
endif()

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
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Only the .deb comes from CPack; the archives are the static_archive target
# and scripts/release.sh's git archive.
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${MULTISUM_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_RELEASE "${MULTISUM_DEBIAN_REVISION}")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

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
# CPack's source package would archive the whole tree, build directories and
# all. The source archive is scripts/release.sh's `git archive` of a commit:
# say so instead.
file(WRITE "${CMAKE_BINARY_DIR}/CPackSourceConfig.cmake"
     "message(FATAL_ERROR \"The source archive is made by scripts/release.sh (git archive of the commit)\")\n")
