#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cross-builds multisum with Debian's cross toolchain into build-ARCH/multisum
# (default link mode) and, with --test, builds the tests too and runs the
# whole suite under user-mode emulation (qemu-user), and on the 32-bit
# targets the check of a file past 2 GiB; with --archive, builds the program
# alone and its portable archive,
# build-ARCH/multisum-VERSION-linux-ARCH-static.tar.gz.
#
# By default it runs in a chroot of this machine's Debian release that holds
# the cross toolchains (scripts/distro.sh RELEASE --cross, made and cached
# the first time, as root), with this clone mounted at its own path: this
# machine's packages and dpkg's architectures stay as they are. With --host
# it builds on this machine itself; as root it then installs what is missing
# here: it adds ARCH to dpkg's foreign architectures, installs the cross
# compiler and the target's libraries (and, for --test, qemu-user-static),
# and, as multiarch wants one version of a library on every architecture,
# may upgrade this machine's own libc6 and libssl3. Not as root, it prints
# the command instead.
# Usage: scripts/cross.sh ARCH [--test|--archive] [--host] [-DSETTING=VALUE...]
#   ARCH: i386, armhf or arm64; the settings go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 i386|armhf|arm64 [--test|--archive] [--host] [-DSETTING=VALUE...]" >&2
  exit 2
}
if [ $# -lt 1 ]; then usage; fi
all_args=("$@")
arch=$1
shift
case $arch in i386 | armhf | arm64) ;; *) usage ;; esac
with_tests=OFF
target=all
on_host=no
settings=()
for arg in "$@"; do
  case $arg in
  --test) with_tests=ON ;;
  --archive) target=static_archive ;;
  --host) on_host=yes ;;
  -D?*) settings+=("$arg") ;;
  *) usage ;;
  esac
done
if [ $with_tests = ON ] && [ $target != all ]; then usage; fi

# host_release: this machine's Debian release, of those distro.sh makes.
host_release() {
  local codename
  codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  case $codename in
  bookworm | trixie | sid) echo "$codename" ;;
  *)
    echo "scripts/cross.sh builds in a chroot of this machine's Debian release, and this is not Debian 12, 13 or unstable ('${codename:-unknown}'): use --host to build here" >&2
    return 1
    ;;
  esac
}

if [ $on_host = no ]; then
  release=$(host_release) || exit 1
  if [ "$(id -u)" -ne 0 ]; then
    echo "scripts/cross.sh builds in a chroot (scripts/distro.sh $release --cross): it needs root. Run:" >&2
    echo "  sudo $0$(printf ' %q' "${all_args[@]}")" >&2
    echo "or, to build on this machine itself (see --host in docs/platforms.md):  $0$(printf ' %q' "${all_args[@]}") --host" >&2
    exit 1
  fi
  exec scripts/distro.sh "$release" --cross --run "$PWD" scripts/cross.sh "${all_args[@]}" --host
fi

scripts/deps.sh "$([ $with_tests = ON ] && echo cross-test || echo cross)" "$arch"

dir=build-$arch
# Benchmarks and fuzzers are of no use on the build machine's emulator.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/debian-cross.cmake" -DMULTISUM_CROSS_ARCH="$arch" \
  -DMULTISUM_BUILD_TESTS=$with_tests -DMULTISUM_BUILD_BENCH=OFF "${settings[@]}" >/dev/null
cmake --build "$dir" --target "$target" -j"$(nproc)"
echo "$dir/multisum: built for $arch"
[ $with_tests = ON ] || exit 0

echo "== $dir: tests under user-mode emulation"
ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure --timeout 900
# 64-bit file offsets matter where off_t would otherwise be 32 bits.
case $arch in
i386) tests/large_file_check.sh "$dir/multisum" qemu-i386-static ;;
armhf) tests/large_file_check.sh "$dir/multisum" qemu-arm-static ;;
esac
