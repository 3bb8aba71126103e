# SPDX-License-Identifier: Apache-2.0
# libcrypto for the static builds, as OpenSSL::Crypto.

# A static libcrypto needs every library OpenSSL was built with: Debian's
# OpenSSL 3.5 and later uses zlib and zstd for compression, and FindOpenSSL
# before CMake 3.29 knows of zlib at most. libcrypto's pkg-config file names
# them all; they are added to OpenSSL::Crypto, and to
# MULTISUM_CRYPTO_LIBRARIES, when that file describes the very library
# FindOpenSSL found (not some other OpenSSL of OPENSSL_ROOT_DIR's).
function(multisum_add_crypto_static_libraries)
  find_package(PkgConfig QUIET)
  if(NOT PKG_CONFIG_FOUND)
    return()
  endif()
  pkg_check_modules(MULTISUM_CRYPTO_PC QUIET libcrypto)
  if(NOT MULTISUM_CRYPTO_PC_FOUND)
    return()
  endif()
  pkg_get_variable(pc_libdir libcrypto libdir)
  get_filename_component(found_dir "${OPENSSL_CRYPTO_LIBRARY}" DIRECTORY)
  file(REAL_PATH "${found_dir}" found_dir)
  if(pc_libdir STREQUAL "" OR NOT EXISTS "${pc_libdir}")
    return()
  endif()
  file(REAL_PATH "${pc_libdir}" pc_libdir)
  if(NOT pc_libdir STREQUAL found_dir)
    return()
  endif()
  set(extra ${MULTISUM_CRYPTO_PC_STATIC_LIBRARIES})
  list(REMOVE_ITEM extra crypto)
  if(extra)
    set_property(TARGET OpenSSL::Crypto APPEND PROPERTY INTERFACE_LINK_LIBRARIES ${extra})
    set(MULTISUM_CRYPTO_LIBRARIES ${MULTISUM_CRYPTO_LIBRARIES} ${extra} PARENT_SCOPE)
    message(STATUS "libcrypto's static link also needs: ${extra}")
  endif()
endfunction()

# Finds the static libcrypto. In a cross build, pkg-config and the default
# search paths may well offer the build machine's: better to stop here than
# at the final link. The check links the plain list of files and flags
# (FindOpenSSL's OPENSSL_CRYPTO_LIBRARIES and pkg-config's additions): the
# imported targets that OpenSSL::Crypto names, such as ZLIB::ZLIB, do not
# exist inside the check's own project.
macro(multisum_find_static_crypto)
  set(OPENSSL_USE_STATIC_LIBS TRUE)
  # FindOpenSSL caches the library it found; look again when the link mode
  # changes, but keep what the first configure was given.
  if(DEFINED MULTISUM_LINK_FOUND_FOR AND NOT "${MULTISUM_LINK}" STREQUAL "${MULTISUM_LINK_FOUND_FOR}")
    unset(OPENSSL_CRYPTO_LIBRARY CACHE)
    unset(OPENSSL_SSL_LIBRARY CACHE)
  endif()
  set(MULTISUM_LINK_FOUND_FOR "${MULTISUM_LINK}" CACHE INTERNAL "")
  find_package(OpenSSL 3.0 REQUIRED COMPONENTS Crypto)
  set(MULTISUM_CRYPTO_LIBRARIES ${OPENSSL_CRYPTO_LIBRARIES})
  multisum_add_crypto_static_libraries()
  if(MULTISUM_CRYPTO_LIBRARIES MATCHES "([A-Za-z0-9_]+)-NOTFOUND")
    message(FATAL_ERROR "libcrypto (${OPENSSL_CRYPTO_LIBRARY}) is static and needs a library that was not found "
      "for the target: ${CMAKE_MATCH_1} (scripts/deps.list names the packages)")
  endif()
  if(CMAKE_CROSSCOMPILING)
    set(CMAKE_REQUIRED_LIBRARIES ${MULTISUM_CRYPTO_LIBRARIES})
    set(CMAKE_REQUIRED_INCLUDES ${OPENSSL_INCLUDE_DIR})
    set(CMAKE_REQUIRED_QUIET ON)
    # Asked again at each configure: a failure is often mended by
    # installing a package, which a cached answer would not notice.
    unset(MULTISUM_CRYPTO_LINKS CACHE)
    check_cxx_source_compiles("#include <openssl/evp.h>
int main() { return EVP_MD_fetch(nullptr, \"SHA256\", nullptr) == nullptr; }" MULTISUM_CRYPTO_LINKS)
    unset(CMAKE_REQUIRED_LIBRARIES)
    unset(CMAKE_REQUIRED_INCLUDES)
    if(NOT MULTISUM_CRYPTO_LINKS)
      message(FATAL_ERROR "${OPENSSL_CRYPTO_LIBRARY} does not link for the target (${CMAKE_SYSTEM_PROCESSOR}): "
        "point PKG_CONFIG_LIBDIR, OPENSSL_ROOT_DIR or OPENSSL_CRYPTO_LIBRARY at the target's libcrypto "
        "(cmake/debian-cross.cmake does for Debian's multiarch packages)")
    endif()
  endif()
endmacro()
