#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the program alone (installing any missing Debian package) and runs it
# from the directory this script was called from, so FILE and PATTERN
# arguments mean what they would mean to the program itself. Prints only what
# the program prints; the build's own output is shown only when it fails.
# Usage: ./build.sh [ALGORITHM [FILE|PATTERN]...]
#   With no arguments it digests this project's own sources with SHA-256.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)

log=$(mktemp)
trap 'rm -f "$log"' EXIT
quiet() {
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    echo "build.sh: failed: $*" >&2
    exit 1
  fi
}

quiet "$root/scripts/deps.sh" build
# The tests belong to ./test.sh, which shares build/: a first configure
# leaves them out, and build/ is otherwise used as ./test.sh (or the user)
# configured it, since only the program's target is built either way.
if [ ! -f "$root/build/CMakeCache.txt" ]; then
  quiet cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DMULTISUM_BUILD_TESTS=OFF -DMULTISUM_BUILD_BENCH=OFF
fi
quiet cmake --build "$root/build" --target multisum -j"$(nproc)"

if [ $# -eq 0 ]; then
  cd "$root"
  set -- sha256sum 'frontend/*.cpp' 'digest/*.cpp' 'install/*.cpp' 'pathutil/*.cpp'
fi
# exec would skip the EXIT trap: the log goes first.
rm -f "$log"
trap - EXIT
exec "$root/build/multisum" "$@"
