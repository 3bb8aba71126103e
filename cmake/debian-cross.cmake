# SPDX-License-Identifier: Apache-2.0
# Toolchain for cross builds with Debian's cross compilers
# (crossbuild-essential-ARCH) and multiarch libraries (libssl-dev:ARCH,
# libgtest-dev:ARCH); programs run under qemu-user. scripts/cross.sh uses it:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/debian-cross.cmake -DMULTISUM_CROSS_ARCH=armhf ...
# MULTISUM_CROSS_ARCH is a Debian architecture: i386, armhf or arm64.
set(CMAKE_SYSTEM_NAME Linux)
# try_compile projects load this file again and need the architecture too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MULTISUM_CROSS_ARCH)

if(MULTISUM_CROSS_ARCH STREQUAL "i386")
  set(triplet i686-linux-gnu)
  set(multiarch i386-linux-gnu)
  set(CMAKE_SYSTEM_PROCESSOR i686)
  set(qemu qemu-i386-static)
elseif(MULTISUM_CROSS_ARCH STREQUAL "armhf")
  set(triplet arm-linux-gnueabihf)
  set(multiarch arm-linux-gnueabihf)
  set(CMAKE_SYSTEM_PROCESSOR armv7l)
  set(qemu qemu-arm-static)
elseif(MULTISUM_CROSS_ARCH STREQUAL "arm64")
  set(triplet aarch64-linux-gnu)
  set(multiarch aarch64-linux-gnu)
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
  set(qemu qemu-aarch64-static)
else()
  message(FATAL_ERROR "MULTISUM_CROSS_ARCH must be i386, armhf or arm64, not '${MULTISUM_CROSS_ARCH}'")
endif()

set(CMAKE_C_COMPILER ${triplet}-gcc)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
# Libraries, headers and CMake packages come from the target's multiarch
# directories, never from the build machine's.
set(CMAKE_LIBRARY_ARCHITECTURE ${multiarch})
set(CMAKE_FIND_ROOT_PATH /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# Without this, FindOpenSSL asks pkg-config, which answers with the build
# machine's libcrypto.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${multiarch}/pkgconfig:/usr/share/pkgconfig)

# Programs of the target run under user-mode emulation, with the target's
# loader and libraries from the multiarch directories (libc6:ARCH,
# libstdc++6:ARCH). No -L prefix: with one, qemu-user 7.2 crashes when the
# guest starts another program.
find_program(MULTISUM_QEMU ${qemu})
if(MULTISUM_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MULTISUM_QEMU})
endif()
