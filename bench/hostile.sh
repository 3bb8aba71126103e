#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times the program on hostile and extreme input, the cases whose answers
# tests/hostile_test.cpp checks: each must take time in proportion to the
# work its input really asks for, never blow up.
# Usage: bench/hostile.sh [EXE]   (default: builds build-bench/multisum)
set -euo pipefail
cd "$(dirname "$0")/.."

exe=${1:-}
if [ -z "$exe" ]; then
  scripts/deps.sh build
  cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMULTISUM_BUILD_TESTS=OFF >/dev/null
  cmake --build build-bench -j"$(nproc)" --target multisum >/dev/null
  exe=build-bench/multisum
fi
exe=$(realpath "$exe")
work=$(mktemp -d "${TMPDIR:-/tmp}/multisum-hostile-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Prints the best of three wall-clock times of the command, in milliseconds.
best_ms() {
  local best=
  for _ in 1 2 3; do
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s%N)
    local ms=$(((end - start) / 1000000))
    if [ -z "$best" ] || [ "$ms" -lt "$best" ]; then best=$ms; fi
  done
  echo "$best"
}

report() {  # report LABEL COMMAND...
  local label=$1
  shift
  printf '%-58s %6s ms\n' "$label" "$(best_ms "$@")"
}

mkdir "$work/big" "$work/long" "$work/few"
(cd "$work/big" && seq -f 'f%06g' 0 99999 | xargs touch)
(cd "$work/long" && for i in $(seq 1 1000); do
  touch "$(printf 'a%.0s' $(seq 1 195))$(printf '%05d' "$i")"
done)
(cd "$work/few" && seq 1 1000 | xargs touch)
slashes=$(printf '/%.0s' $(seq 1 100000))
mapfile -t operands < <(for i in $(seq 0 24999); do echo $((i * 7 % 1000 + 1)); echo "missing$i"; done)

cd "$work"
report "no-op run (start-up cost)" "$exe" md5sum big/f000000
report "'big/*' over 100,000 empty files" "$exe" md5sum 'big/*'
report "'big/*.none' over 100,000 names (listing and matching)" "$exe" md5sum 'big/*.none'
report "'*' + 100,000 '/'" "$exe" md5sum "*$slashes"
report "'*a*a*a*a*a*a*a*b' against 1,000 names of 200 bytes" \
  "$exe" md5sum 'long/*a*a*a*a*a*a*a*b'
report "64 stars and 12 'a' pieces against the same names" \
  "$exe" md5sum "long/$(printf '*%.0s' $(seq 1 64))a*a*a*a*a*a*a*a*a*a*a*a*b*a"
report "50,000 operands naming 1,000 files" bash -c 'cd few && exec "$0" md5sum "$@"' "$exe" "${operands[@]}"
