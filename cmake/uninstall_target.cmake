# SPDX-License-Identifier: Apache-2.0
# `cmake --build build --target uninstall` removes what `cmake --install
# build` made under the configured prefix, as the record there lists it, or
# what multisum 1.0.0 recorded in the build folder (see uninstall.cmake).
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DPREFIX=${CMAKE_INSTALL_PREFIX}
          -DLEGACY_RECORD=${PROJECT_BINARY_DIR}/install_record.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing the installed files"
  VERBATIM)
