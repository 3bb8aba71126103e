#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds multisum and runs every test: once in the release build, once more
# with AddressSanitizer and UndefinedBehaviorSanitizer, then in cross builds
# for i386, armhf and arm64 under user-mode emulation; checks the install
# rules and the packages, fuzzes each libFuzzer target briefly, runs the
# static analysis and a quick benchmark.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh test
jobs=$(nproc)

run_suite() {  # run_suite BUILD_DIR CMAKE_ARGS...
  local dir=$1
  shift
  echo "== $dir"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 600
}

run_suite build -DCMAKE_BUILD_TYPE=Release -DMULTISUM_BUILD_TESTS=ON
run_suite build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMULTISUM_SANITIZE=ON -DMULTISUM_BUILD_TESTS=ON
scripts/package_check.sh
# The targets the program claims besides x86-64, and on the 32-bit ones a
# file past 2 GiB, end to end, against this machine's build.
for arch in i386 armhf arm64; do
  scripts/cross.sh "$arch" --test
done
tests/large_file_check.sh build/multisum build-i386/multisum qemu-i386-static
tests/large_file_check.sh build/multisum build-armhf/multisum qemu-arm-static
scripts/release_check.sh
scripts/fuzz.sh "${MULTISUM_FUZZ_SECONDS:-20}"
scripts/analyze.sh
# Proves the benchmark still runs; figures from such small inputs mean little.
python3 bench/compare.py --exe build/multisum --bench-dir build --quick
