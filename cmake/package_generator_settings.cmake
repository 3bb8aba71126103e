# SPDX-License-Identifier: Apache-2.0
# Read by CPack for each generator (CPACK_PROJECT_CONFIG_FILE). The .deb
# links libcrypto shared, as Debian's policy wants: a static copy would keep
# its OpenSSL version after the system's security updates. The static
# program ships as the portable archive (the static_archive target).
if(CPACK_GENERATOR STREQUAL "DEB" AND NOT CPACK_MULTISUM_LINK STREQUAL "shared")
  message(FATAL_ERROR "The .deb is made from a MULTISUM_LINK=shared build (this one is "
                      "${CPACK_MULTISUM_LINK}); the static program's package is the "
                      "static_archive target")
endif()
