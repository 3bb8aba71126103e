#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The README's order after ./build.sh: cmake --install BUILD_DIR into a
# scratch prefix, then the uninstall target, which must leave nothing there.
# The build tree's install record and manifest are put back as they were,
# whatever happens, so that the uninstall target still removes a user's own
# earlier install from that build tree.
# Usage: tests/scratch_install_check.sh BUILD_DIR
set -euo pipefail
build=$1
records=(install_record.txt install_manifest.txt)

fail() {
  echo "scratch_install_check: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
mkdir "$scratch/kept"
for file in "${records[@]}"; do
  if [ -e "$build/$file" ]; then
    cp -p "$build/$file" "$scratch/kept/$file" || fail "cannot keep $build/$file: nothing installed"
  fi
done
put_back() {
  local file
  for file in "${records[@]}"; do
    if [ -e "$scratch/kept/$file" ]; then
      cp -p "$scratch/kept/$file" "$build/$file"
    else
      rm -f "$build/$file"
    fi
  done
  rm -rf "$scratch"
}
trap put_back EXIT
trap 'exit 1' INT TERM HUP

# Runs a command quietly, showing its output only when it fails.
quiet() {
  if ! "$@" >"$scratch/log" 2>&1; then
    cat "$scratch/log" >&2
    fail "failed: $*"
  fi
}

quiet cmake --install "$build" --prefix "$scratch/prefix"
[ -x "$scratch/prefix/lib/multisum/bin/sha256sum" ] || fail "cmake --install made no command names"
quiet cmake --build "$build" --target uninstall
left=$(find "$scratch/prefix" ! -type d)
[ -z "$left" ] || fail "uninstall left: $left"
