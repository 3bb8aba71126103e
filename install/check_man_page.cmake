# SPDX-License-Identifier: Apache-2.0
# Formats the man page with every groff warning enabled, for a UTF-8 terminal
# and for a plain ASCII one (where the report lines need their fallback),
# and checks it with mandoc's linter; fails on any warning.
# Usage: cmake -DGROFF=<groff> -DMANDOC=<mandoc> -DPAGE=<page> -P check_man_page.cmake
foreach(device IN ITEMS utf8 ascii)
  execute_process(
    COMMAND ${GROFF} -man -T${device} -ww ${PAGE}
    OUTPUT_QUIET
    ERROR_VARIABLE warnings
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
    message(FATAL_ERROR "groff -T${device} -ww on ${PAGE} (status ${status}):\n${warnings}")
  endif()
endforeach()

if(NOT MANDOC)
  message(FATAL_ERROR "mandoc is missing (apt-get install mandoc): the man page is not linted")
endif()
execute_process(
  COMMAND ${MANDOC} -Tlint ${PAGE}
  OUTPUT_VARIABLE warnings
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "" OR NOT errors STREQUAL "")
  message(FATAL_ERROR "mandoc -Tlint on ${PAGE} (status ${status}):\n${warnings}${errors}")
endif()
