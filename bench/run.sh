#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds multisum in its default configuration and times it side by side with
# the usual tools (coreutils, openssl dgst, rhash and busybox where present).
# Usage: bench/run.sh [--quick] [--only files,startup,small,text]
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh build
if [ "$(id -u)" -eq 0 ]; then
  # Peers worth comparing against; not needed for anything else.
  missing=()
  for pkg in rhash busybox openssl time; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    (apt-get install -y -qq "${missing[@]}" || { apt-get update -qq && apt-get install -y -qq "${missing[@]}"; }) >/dev/null \
      || echo "note: could not install ${missing[*]}; comparing with what is here" >&2
  fi
fi

cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DMULTISUM_BUILD_TESTS=OFF >/dev/null
cmake --build build-bench -j"$(nproc)" --target multisum bound_read bound_digest >/dev/null
exec python3 bench/compare.py --exe build-bench/multisum --bench-dir build-bench "$@"
