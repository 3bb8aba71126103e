#!/usr/bin/env bash
# Builds multisum (installing any missing Debian package) and runs it.
# Usage: ./build.sh [ALGORITHM [FILE|PATTERN]...]
#   With no arguments it digests this project's own sources with SHA-256.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"

if [ $# -eq 0 ]; then
  set -- sha256sum 'frontend/*.cpp' 'digest/*.cpp' 'install/*.cpp' 'pathutil/*.cpp'
fi
exec build/multisum "$@"
