# Install-time steps for the nine command names, included from the install
# rules with these variables set:
#   MULTISUM_INSTALL_STEP   "remove-old" before the program is installed,
#                           "link" after it
#   MULTISUM_INSTALL_BINDIR CMAKE_INSTALL_BINDIR at configure time
#   MULTISUM_CROSSCOMPILING, MULTISUM_EMULATOR  whether and how the installed
#                           program can be run on the build machine

set(multisum_names md5sum sha1sum sha256sum sha384sum sha512sum
    sha3sum224 sha3sum256 sha3sum384 sha3sum512)

if(IS_ABSOLUTE "${MULTISUM_INSTALL_BINDIR}")
  set(multisum_bin_dir "$ENV{DESTDIR}${MULTISUM_INSTALL_BINDIR}")
else()
  set(multisum_bin_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${MULTISUM_INSTALL_BINDIR}")
endif()
set(multisum_program "${multisum_bin_dir}/multisum")

if(MULTISUM_INSTALL_STEP STREQUAL "remove-old")
  # Installing replaces the program's file by a new one, so the names of an
  # earlier installation would go on running the old program, and -install
  # never replaces a name. Names that hold exactly the old program are
  # removed here to be made afresh; anything else under those names is
  # another tool and stays.
  if(EXISTS "${multisum_program}" AND NOT IS_SYMLINK "${multisum_program}")
    foreach(name IN LISTS multisum_names)
      set(old "${multisum_bin_dir}/${name}")
      if(EXISTS "${old}" AND NOT IS_SYMLINK "${old}" AND NOT IS_DIRECTORY "${old}")
        execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${multisum_program}" "${old}"
                        RESULT_VARIABLE differs OUTPUT_QUIET ERROR_QUIET)
        if(differs EQUAL 0)
          file(REMOVE "${old}")
        endif()
      endif()
    endforeach()
  endif()
  return()
endif()

# The installed program makes its own command names with -install, so that an
# installed tree gets exactly the links a user would make by hand. A name that
# exists already is reported as a failure line and left alone; that is not an
# install error.
if(MULTISUM_CROSSCOMPILING AND NOT MULTISUM_EMULATOR)
  message(STATUS "Cross-compiled: run 'multisum -install DIR' on the target "
                 "to give the program its command names")
  return()
endif()

execute_process(
  COMMAND ${MULTISUM_EMULATOR} "${multisum_program}" -install "${multisum_bin_dir}"
  OUTPUT_VARIABLE report
  ERROR_VARIABLE errors
  RESULT_VARIABLE status)
# Echo the report line by line; the text is split by hand rather than as a
# CMake list, since paths may hold ";" or brackets.
while(NOT report STREQUAL "")
  string(FIND "${report}" "\n" end)
  if(end EQUAL -1)
    set(line "${report}")
    set(report "")
  else()
    string(SUBSTRING "${report}" 0 ${end} line)
    math(EXPR rest "${end} + 1")
    string(SUBSTRING "${report}" ${rest} -1 report)
  endif()
  message(STATUS "${line}")
endwhile()
if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "${multisum_program} -install ${multisum_bin_dir} failed (${status}): ${errors}")
endif()
