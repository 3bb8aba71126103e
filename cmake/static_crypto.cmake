# SPDX-License-Identifier: Apache-2.0
# A static libcrypto needs every library OpenSSL was built with: Debian's
# OpenSSL 3.5 and later uses zlib and zstd for compression, and FindOpenSSL
# knows of zlib at most. libcrypto's pkg-config file names them all; they
# are added to OpenSSL::Crypto when that file describes the very library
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
    message(STATUS "libcrypto's static link also needs: ${extra}")
  endif()
endfunction()
