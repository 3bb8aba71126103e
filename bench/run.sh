#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds multisum in its default configuration and times it side by side with
# the usual tools (coreutils, openssl dgst, rhash and busybox where present).
# With --openssl-lines it also builds the program in a Debian 13 chroot
# (scripts/distro.sh trixie, as root: OpenSSL 3.5 where this machine may have
# 3.0) and times that one beside this machine's in the file and start-up parts.
# With --package it times the distribution's build instead (linked shared, as
# packaging/debian/rules configures it) against that build's own targets.
# Usage: bench/run.sh [--quick] [--only files,startup,small,text] [--file-mib N]
#                     [--openssl-lines | --package]
set -euo pipefail
cd "$(dirname "$0")/.."

lines=no
build=build-bench
config=()
args=()
for arg in "$@"; do
  case $arg in
  --openssl-lines) lines=yes ;;
  --package) build=build-bench-package config=(-DMULTISUM_LINK=shared -DMULTISUM_INSTALL_RECORD=OFF) args+=("$arg") ;;
  *) args+=("$arg") ;;
  esac
done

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

cmake -S . -B $build -G Ninja -DCMAKE_BUILD_TYPE=Release -DMULTISUM_BUILD_TESTS=OFF \
  -DMULTISUM_BUILD_BENCH=ON "${config[@]}" >/dev/null
cmake --build $build -j"$(nproc)" --target multisum bound_read bound_digest >/dev/null
also=()
if [ $lines = yes ]; then
  echo "== host: $(c++ --version | head -n 1), OpenSSL $(pkg-config --modversion libcrypto)"
  scripts/distro.sh trixie
  also=(--also trixie=build-trixie/multisum)
fi
exec python3 bench/compare.py --exe $build/multisum --bench-dir $build "${also[@]}" "${args[@]}"
