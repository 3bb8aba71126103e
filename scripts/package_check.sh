#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the install rules in a build of the program alone (build-package/):
# cmake --install into a staging prefix, then the uninstall target; and the
# same for a cross build whose program cannot be run here
# (build-package-cross/). The packages are checked by scripts/release_check.sh.
# Needs: cmake, ninja, g++, libssl-dev.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
names=(md5sum sha1sum sha256sum sha384sum sha512sum sha3sum224 sha3sum256 sha3sum384 sha3sum512)

fail() {
  echo "package_check: $*" >&2
  exit 1
}

scratch=$(mktemp -d /tmp/multisum-package-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

# Runs a command quietly, showing its output only when it fails.
quiet() {
  local log=$scratch/log
  if ! "$@" >"$log" 2>&1; then
    cat "$log" >&2
    fail "failed: $*"
  fi
}

# build DIR CMAKE_ARGS...: configures and builds the program alone.
build() {
  local dir=$1
  shift
  quiet cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DMULTISUM_BUILD_TESTS=OFF -DMULTISUM_BUILD_BENCH=OFF "$@"
  quiet cmake --build "$dir" -j2
}

inode() { stat -c %i "$1"; }

# expect_names DIR PROGRAM: the nine names in DIR are hard links of PROGRAM
# and digest as the system's tools do.
expect_names() {
  local dir=$1 program=$2 name
  printf 'abc' >"$scratch/abc"
  for name in "${names[@]}"; do
    [ "$(inode "$dir/$name")" = "$(inode "$program")" ] || fail "$dir/$name is not a link of $program"
  done
  for name in md5sum sha1sum sha256sum sha512sum; do
    [ "$("$dir/$name" "$scratch/abc")" = "$("/usr/bin/$name" "$scratch/abc")" ] ||
      fail "$dir/$name does not digest as /usr/bin/$name"
  done
}

echo "== package check: cmake --install and uninstall"
build build-package
stage=$scratch/stage
quiet env DESTDIR="$stage" cmake --install build-package --prefix /usr/local
expect_names "$stage/usr/local/lib/multisum/bin" "$stage/usr/local/bin/multisum"
[ "$(ls "$stage/usr/local/bin")" = multisum ] || fail "bin holds more than the program"
[ "$(wc -l <build-package/install_manifest.txt)" -ge 12 ] ||
  fail "install_manifest.txt misses files"
quiet env DESTDIR="$stage" cmake --build build-package --target uninstall
left=$(find "$stage" ! -type d)
[ -z "$left" ] || fail "uninstall left: $left"
[ ! -e "$stage/usr/local/lib/multisum" ] || fail "uninstall left lib/multisum"

echo "== package check: a cross build with no emulator gets its command names"
# Naming the target system makes this a cross build to CMake, and no
# emulator is set: the installed program is never run, so CMake itself must
# make the names.
build build-package-cross -DCMAKE_SYSTEM_NAME="$(uname -s)"
stage=$scratch/cross-stage
quiet env DESTDIR="$stage" cmake --install build-package-cross --prefix /usr/local
grep -q "CMake makes the command names" "$scratch/log" || fail "the cross build's names were not made by CMake"
expect_names "$stage/usr/local/lib/multisum/bin" "$stage/usr/local/bin/multisum"
quiet env DESTDIR="$stage" cmake --build build-package-cross --target uninstall
left=$(find "$stage" ! -type d)
[ -z "$left" ] || fail "uninstall left: $left"

echo "package check passed"
