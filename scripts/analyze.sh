#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Static analysis of the whole tree: clang-tidy with the checks in
# .clang-tidy, then cppcheck. Any finding fails the script. A finding that is
# wrong is suppressed where it occurs (NOLINT or cppcheck-suppress), with a
# comment that says why.
#
# Usage: scripts/analyze.sh
# Environment: TIDY_BUILD_DIR (default build-tidy), TIDY_JOBS (default nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TIDY_BUILD_DIR:-build-tidy}
jobs=${TIDY_JOBS:-$(nproc)}

# Configured only, never built: the compile commands are what both tools
# read. With clang and the fuzz targets on, they cover every source file.
CC=clang CXX=clang++ cmake --fresh -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DMULTISUM_FUZZ=ON -DMULTISUM_BUILD_TESTS=ON -DMULTISUM_BUILD_BENCH=ON >/dev/null

echo "== clang-tidy"
sources='/(frontend|digest|install|pathutil|tests|fuzz|bench)/'
if ! run-clang-tidy -p "$build" -j "$jobs" -quiet "$sources" >"$build/clang-tidy.log" 2>&1; then
  grep -E -A3 'warning:|error:' "$build/clang-tidy.log" | head -n 200
  echo "clang-tidy found problems (full log: $build/clang-tidy.log)" >&2
  exit 1
fi
echo "clang-tidy: clean"

echo "== cppcheck"
# The fault-classes of findings; the style class is a matter of taste.
cppcheck --project="$build/compile_commands.json" --library=googletest --library=openssl \
  --enable=warning,performance,portability --inline-suppr --error-exitcode=1 -q -j "$jobs" \
  --suppress=missingIncludeSystem
echo "cppcheck: clean"
