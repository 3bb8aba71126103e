# SPDX-License-Identifier: Apache-2.0
# What a release delivers besides the program:
#   - the man page and the Debian changelog, both generated: the version and
#     the date come from project() and CHANGELOG.md, nowhere else;
#   - the `static_archive` target: the fully static program as a portable
#     archive, multisum-VERSION-linux-ARCH-static.tar.gz, with the licences
#     of everything linked into it.
# The .deb is packaging/deb_build.sh's, made with packaging/debian as a
# distribution makes it; scripts/release.sh makes them all, with the source
# archive and the sums.

set(MULTISUM_COPYRIGHT "the multisum authors" CACHE STRING
    "Copyright holders named in the packages' copyright files")
set(MULTISUM_MAINTAINER "multisum maker <${MULTISUM_AUTHOR_EMAIL}>" CACHE STRING
    "Package maintainer (\"Name <e-mail>\"), who signs the Debian changelog")
if(NOT MULTISUM_MAINTAINER MATCHES "^[^<>\n]+ <[^<>@ \n]+@[^<> \n]+>$")
  message(FATAL_ERROR "MULTISUM_MAINTAINER must read \"Name <address>\", not \"${MULTISUM_MAINTAINER}\"")
endif()
# The changelog's newest entry is VERSION-REVISION, as upstream's own .deb
# is: a distribution's own package of the same version stays apart from it.
set(MULTISUM_DEBIAN_REVISION 1 CACHE STRING "Debian revision of the changelog's newest entry (VERSION-REVISION)")
if(NOT MULTISUM_DEBIAN_REVISION MATCHES "^[0-9][0-9A-Za-z.+~]*$")
  message(FATAL_ERROR "MULTISUM_DEBIAN_REVISION must start with a digit and hold only letters, digits and . + ~, "
                      "not \"${MULTISUM_DEBIAN_REVISION}\"")
endif()

# The release date, from the project version's section "## VERSION -
# YYYY-MM-DD" of CHANGELOG.md (newest first), so that a version bump cannot
# go out undocumented. It dates the man page, and stamps the packages' files
# when SOURCE_DATE_EPOCH is not set (scripts/release.sh sets it to the
# commit's time); the copyright years run from the oldest release to it.
set(changelog_md ${PROJECT_SOURCE_DIR}/CHANGELOG.md)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog_md})
file(STRINGS ${changelog_md} sections
     REGEX "^## [0-9][0-9A-Za-z.+~]* - [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]$")
set(MULTISUM_RELEASE_DATE "")
foreach(section IN LISTS sections)
  string(REGEX MATCH "^## ([^ ]+) - (([0-9]+)-.*)$" _ "${section}")
  if(CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
    set(MULTISUM_RELEASE_DATE "${CMAKE_MATCH_2}")
    set(last_year "${CMAKE_MATCH_3}")
  endif()
  if(MULTISUM_RELEASE_DATE)
    set(first_year "${CMAKE_MATCH_3}")
  endif()
endforeach()
if(NOT MULTISUM_RELEASE_DATE)
  message(FATAL_ERROR "${changelog_md} has no section \"## ${PROJECT_VERSION} - YYYY-MM-DD\" for the project version")
endif()
execute_process(COMMAND date -u -d "${MULTISUM_RELEASE_DATE}" +%s OUTPUT_VARIABLE MULTISUM_RELEASE_EPOCH
                OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
set(MULTISUM_COPYRIGHT_YEARS "${first_year}")
if(NOT first_year STREQUAL last_year)
  set(MULTISUM_COPYRIGHT_YEARS "${first_year}-${last_year}")
endif()

# Debian wants the man page and the changelog compressed, without a time
# stamp in the gzip header so that rebuilding gives the same bytes.
set(docs_dir ${PROJECT_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/multisum.1.in ${docs_dir}/multisum.1 @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${docs_dir}/copyright @ONLY)
# Installs one document and records it for the uninstall target.
function(multisum_install_doc file destination)
  install(FILES ${file} DESTINATION ${destination})
  get_filename_component(name ${file} NAME)
  multisum_install_step(record "${destination}/${name}" "${destination}")
endfunction()
find_program(MULTISUM_AWK awk REQUIRED)
add_custom_command(
  OUTPUT ${docs_dir}/changelog
  COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C ${MULTISUM_AWK} -v version=${PROJECT_VERSION}
          -v revision=${MULTISUM_DEBIAN_REVISION} "-v" "maintainer=${MULTISUM_MAINTAINER}"
          -v output=${docs_dir}/changelog -f ${PROJECT_SOURCE_DIR}/packaging/changelog.awk ${changelog_md}
  DEPENDS ${changelog_md} ${PROJECT_SOURCE_DIR}/packaging/changelog.awk
  COMMENT "Writing the Debian changelog from CHANGELOG.md"
  VERBATIM)
find_program(MULTISUM_GZIP gzip)
set(docs ${docs_dir}/multisum.1 ${docs_dir}/changelog)
if(MULTISUM_GZIP)
  add_custom_command(
    OUTPUT ${docs_dir}/multisum.1.gz ${docs_dir}/changelog.gz
    COMMAND ${MULTISUM_GZIP} -9nkf ${docs}
    DEPENDS ${docs}
    COMMENT "Compressing the man page and the changelog")
  set(docs ${docs_dir}/multisum.1.gz ${docs_dir}/changelog.gz)
endif()
add_custom_target(compressed_docs ALL DEPENDS ${docs})
list(GET docs 0 man_page)
list(GET docs 1 changelog)
multisum_install_doc(${man_page} ${CMAKE_INSTALL_MANDIR}/man1)
multisum_install_doc(${changelog} ${CMAKE_INSTALL_DOCDIR})
multisum_install_doc(${docs_dir}/copyright ${CMAKE_INSTALL_DOCDIR})
# Building the program builds everything that installing it installs.
add_dependencies(multisum compressed_docs)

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

# The portable archive of the static program, with the libraries linked
# into it, whose licences and sources the archive names.
if(NOT MULTISUM_LINK STREQUAL "shared")
  string(TOLOWER "${CMAKE_SYSTEM_NAME}" system)
  set(archive_name multisum-${PROJECT_VERSION}-${system}-${MULTISUM_ARCH}-static)
  find_program(MULTISUM_TAR tar)
  find_program(MULTISUM_DPKG_QUERY dpkg-query)
  set(libraries "${OPENSSL_CRYPTO_LIBRARY}")
  foreach(flag IN ITEMS -print-file-name=libc.a -print-file-name=libstdc++.a -print-libgcc-file-name)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} ${flag} OUTPUT_VARIABLE library OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(APPEND libraries "|${library}")
  endforeach()
  add_custom_target(static_archive
    COMMAND ${CMAKE_COMMAND}
            -DPROGRAM=$<TARGET_FILE:multisum> -DSTRIP=${CMAKE_STRIP}
            -DTAR=${MULTISUM_TAR} -DGZIP=${MULTISUM_GZIP} -DDPKG_QUERY=${MULTISUM_DPKG_QUERY}
            -DTOP=${archive_name} -DOUTPUT=${PROJECT_BINARY_DIR}/${archive_name}.tar.gz
            "-DNAMES=${MULTISUM_COMMAND_NAMES}" -DCOMMAND_DIR=lib/multisum/bin
            -DDOCS_DIR=${docs_dir} -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
            -DRELEASE_EPOCH=${MULTISUM_RELEASE_EPOCH}
            "-DCOPYRIGHT=${MULTISUM_COPYRIGHT_YEARS} ${MULTISUM_COPYRIGHT}" "-DCONTACT=${MULTISUM_AUTHOR_EMAIL}"
            "-DWEBSITE=${MULTISUM_AUTHOR_WEBSITE}" "-DLIBRARIES=${libraries}"
            -P ${PROJECT_SOURCE_DIR}/packaging/static_archive.cmake
    DEPENDS multisum compressed_docs ${PROJECT_SOURCE_DIR}/packaging/static_archive.cmake
    COMMENT "Making ${archive_name}.tar.gz"
    VERBATIM)
endif()
