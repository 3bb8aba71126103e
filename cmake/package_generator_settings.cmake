# SPDX-License-Identifier: Apache-2.0
# Read by CPack for each generator (CPACK_PROJECT_CONFIG_FILE): the .deb
# installs under /usr, while the release archive unpacks into a directory
# laid out like a prefix (bin/, lib/multisum/bin/, share/).
if(CPACK_GENERATOR STREQUAL "TGZ")
  set(CPACK_PACKAGING_INSTALL_PREFIX "/")
endif()
