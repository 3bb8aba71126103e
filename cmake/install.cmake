# SPDX-License-Identifier: Apache-2.0
# Installation (docs/install.md): the program in bin; its nine command names
# as hard links in a directory of its own, off PATH, since they do not behave
# as the system's tools of those names do; the man page and the documents
# (packaging.cmake). Each file an install makes is one of a list fixed here,
# and is recorded as it lands in PREFIX/lib/multisum/install.sha256 (as
# `multisum sha256sum` prints it), which PREFIX/lib/multisum/uninstall.cmake
# removes. A package's build leaves both out (MULTISUM_INSTALL_RECORD=OFF).
include(GNUInstallDirs)
# The folders an install makes are its owner's to write alone, whatever the
# umask (install_steps.cmake makes its own so too).
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
    WORLD_READ WORLD_EXECUTE)
set(MULTISUM_COMMAND_DIR "lib/multisum/bin" CACHE STRING
    "Where cmake --install makes the nine command names, relative to the prefix (bin is an explicit choice)")
# In the order of the program's own table (HashNames).
set(MULTISUM_COMMAND_NAMES md5sum sha1sum sha256sum sha384sum sha512sum
    sha3sum224 sha3sum256 sha3sum384 sha3sum512)

# Adds `path`, relative to the prefix, to the paths an install makes.
function(multisum_install_path path)
  if(IS_ABSOLUTE "${path}" OR NOT path MATCHES "^[-_.A-Za-z0-9/]+$" OR path MATCHES "(^|/)\\.\\.?(/|$)")
    message(FATAL_ERROR "${path}: an installed path must lie under the prefix, without \".\" or \"..\", "
                        "and hold only letters, digits, \"/\", \"-\", \"_\" and \".\" (names "
                        "elsewhere: multisum -install DIR)")
  endif()
  set_property(GLOBAL APPEND PROPERTY MULTISUM_INSTALL_PATHS "${path}")
endfunction()

# Adds an install step of install_steps.cmake: "begin", "names", or "record"
# with the path of the file just installed, which joins the list.
function(multisum_install_step step)
  if(step STREQUAL "record")
    multisum_install_path("${ARGV1}")
  endif()
  set(cmake_links FALSE)
  if(CMAKE_CROSSCOMPILING AND NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(cmake_links TRUE)  # the program cannot run here
  endif()
  install(CODE "
    set(multisum_step ${step})
    set(multisum_file [==[${ARGV1}]==])
    set(multisum_recording ${MULTISUM_INSTALL_RECORD})
    set(multisum_uninstall [==[${PROJECT_BINARY_DIR}/uninstall.cmake]==])
    set(multisum_bindir [==[${CMAKE_INSTALL_BINDIR}]==])
    set(multisum_command_dir [==[${MULTISUM_COMMAND_DIR}]==])
    set(multisum_names ${MULTISUM_COMMAND_NAMES})
    set(multisum_emulator [==[${CMAKE_CROSSCOMPILING_EMULATOR}]==])
    set(multisum_cmake_links ${cmake_links})
    include([==[${PROJECT_SOURCE_DIR}/cmake/install_steps.cmake]==])")
endfunction()

foreach(name IN LISTS MULTISUM_COMMAND_NAMES)
  multisum_install_path("${MULTISUM_COMMAND_DIR}/${name}")
endforeach()
multisum_install_path(lib/multisum/uninstall.cmake)
multisum_install_step(begin)
install(TARGETS multisum RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
multisum_install_step(record "${CMAKE_INSTALL_BINDIR}/multisum")
multisum_install_step(names)

# Once packaging.cmake has added the documents: the list, the directories it
# lies in, and the program's own (named multisum or lying in one), into the
# uninstall; the uninstall target runs it for the configured prefix.
function(multisum_install_finish)
  get_property(multisum_paths GLOBAL PROPERTY MULTISUM_INSTALL_PATHS)
  set(multisum_own_dirs "")
  foreach(path IN LISTS multisum_paths)
    get_filename_component(dir "${path}" DIRECTORY)
    while(dir MATCHES "(^|/)multisum(/|$)")
      list(APPEND multisum_own_dirs "${dir}")
      get_filename_component(dir "${dir}" DIRECTORY)
    endwhile()
  endforeach()
  list(REMOVE_DUPLICATES multisum_own_dirs)
  set(multisum_dirs lib/multisum)
  foreach(path IN LISTS multisum_paths)
    get_filename_component(dir "${path}" DIRECTORY)
    list(APPEND multisum_dirs "${dir}")
  endforeach()
  list(REMOVE_DUPLICATES multisum_dirs)
  list(SORT multisum_own_dirs ORDER DESCENDING)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake.in ${PROJECT_BINARY_DIR}/uninstall.cmake @ONLY)
  if(MULTISUM_INSTALL_RECORD)
    add_custom_target(uninstall
      COMMAND ${CMAKE_COMMAND} -DPREFIX=${CMAKE_INSTALL_PREFIX} -P ${PROJECT_BINARY_DIR}/uninstall.cmake
      COMMENT "Removing the installed files" VERBATIM)
  endif()
endfunction()
