#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cross-builds multisum with Debian's cross toolchain into build-ARCH/multisum
# (default link mode) and, with --test, builds the tests too and runs the
# whole suite under user-mode emulation (qemu-user).
# Usage: scripts/cross.sh ARCH [--test]     ARCH: i386, armhf or arm64
# As root it installs what is missing from Debian's archive (multiarch
# packages); otherwise it prints the exact command to run.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 i386|armhf|arm64 [--test]" >&2
  exit 2
}
if [ $# -lt 1 ] || [ $# -gt 2 ]; then usage; fi
arch=$1
case $arch in i386 | armhf | arm64) ;; *) usage ;; esac
with_tests=OFF
if [ $# -eq 2 ]; then
  [ "$2" = --test ] || usage
  with_tests=ON
fi

scripts/deps.sh "$([ $with_tests = ON ] && echo cross-test || echo cross)" "$arch"

dir=build-$arch
# Benchmarks and fuzzers are of no use on the build machine's emulator.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/debian-cross.cmake" -DMULTISUM_CROSS_ARCH="$arch" \
  -DMULTISUM_BUILD_TESTS=$with_tests -DMULTISUM_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j"$(nproc)"
echo "$dir/multisum: built for $arch"
[ $with_tests = ON ] || exit 0

echo "== $dir: tests under user-mode emulation"
ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure --timeout 900
