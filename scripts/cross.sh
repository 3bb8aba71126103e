#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cross-builds multisum with Debian's cross toolchain into build-ARCH/multisum
# (default link mode) and, with --test, builds the tests too and runs the
# whole suite under user-mode emulation (qemu-user); with --archive, builds
# the program alone and its portable archive,
# build-ARCH/multisum-VERSION-linux-ARCH-static.tar.gz.
# Usage: scripts/cross.sh ARCH [--test|--archive] [-DSETTING=VALUE...]
#   ARCH: i386, armhf or arm64; the settings go to CMake.
# As root it installs what is missing from Debian's archive (multiarch
# packages); otherwise it prints the exact command to run.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 i386|armhf|arm64 [--test|--archive] [-DSETTING=VALUE...]" >&2
  exit 2
}
if [ $# -lt 1 ]; then usage; fi
arch=$1
shift
case $arch in i386 | armhf | arm64) ;; *) usage ;; esac
with_tests=OFF
target=all
settings=()
for arg in "$@"; do
  case $arg in
  --test) with_tests=ON ;;
  --archive) target=static_archive ;;
  -D?*) settings+=("$arg") ;;
  *) usage ;;
  esac
done
if [ $with_tests = ON ] && [ $target != all ]; then usage; fi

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
