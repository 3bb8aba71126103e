# SPDX-License-Identifier: Apache-2.0
# `cmake --build build --target uninstall` removes what the last
# `cmake --install build` made, as its record lists it (see uninstall.cmake).
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DRECORD=${PROJECT_BINARY_DIR}/install_record.txt
          -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
  COMMENT "Removing the installed files"
  VERBATIM)
