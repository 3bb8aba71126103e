# Formats the man page with every groff warning enabled and fails on any.
# Usage: cmake -DGROFF=<groff> -DPAGE=<page> -P check_man_page.cmake
execute_process(
  COMMAND ${GROFF} -man -Tutf8 -ww ${PAGE}
  OUTPUT_QUIET
  ERROR_VARIABLE warnings
  RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT warnings STREQUAL "")
  message(FATAL_ERROR "groff -ww on ${PAGE} (status ${status}):\n${warnings}")
endif()
