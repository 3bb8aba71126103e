#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the install rules in a build of the program alone (build-package/):
# cmake --install into a staging prefix, then the uninstall target; and the
# same for a cross build whose program cannot be run here, where CMake makes
# the names (build-package-cross/). scripts/release_check.sh checks the
# packages. Needs: cmake, ninja, g++, libssl-dev.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "package_check: $*" >&2
  exit 1
}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/multisum-package-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
log=$scratch/log
# Runs a command quietly, showing its output only when it fails.
quiet() { "$@" >"$log" 2>&1 || { cat "$log" >&2 && fail "failed: $*"; }; }
printf 'abc' >"$scratch/abc"

# check DIR CMAKE_ARGS...: builds the program alone in DIR, installs it into
# a staging prefix, checks the nine names, uninstalls it.
check() {
  local dir=$1 stage=$scratch/$1 name
  shift
  quiet cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DMULTISUM_BUILD_TESTS=OFF -DMULTISUM_BUILD_BENCH=OFF "$@"
  quiet cmake --build "$dir" -j2
  quiet env DESTDIR="$stage" cmake --install "$dir" --prefix /usr/local
  [ $# -eq 0 ] || grep -q "CMake makes the command names" "$log" || fail "$dir: the names were not made by CMake"
  local names=$stage/usr/local/lib/multisum/bin program=$stage/usr/local/bin/multisum
  for name in md5sum sha1sum sha256sum sha384sum sha512sum sha3sum224 sha3sum256 sha3sum384 sha3sum512; do
    [ "$(stat -c %i "$names/$name")" = "$(stat -c %i "$program")" ] || fail "$names/$name is not a link of $program"
  done
  for name in md5sum sha1sum sha256sum sha512sum; do
    [ "$("$names/$name" "$scratch/abc")" = "$("/usr/bin/$name" "$scratch/abc")" ] ||
      fail "$names/$name does not digest as /usr/bin/$name"
  done
  [ "$(ls "$stage/usr/local/bin")" = multisum ] || fail "$dir: bin holds more than the program"
  [ "$(wc -l <"$dir/install_manifest.txt")" -ge 12 ] || fail "$dir: install_manifest.txt misses files"
  quiet env DESTDIR="$stage" cmake --build "$dir" --target uninstall
  [ -z "$(find "$stage" ! -type d)" ] || fail "$dir: uninstall left: $(find "$stage" ! -type d)"
  [ ! -e "$stage/usr/local/lib/multisum" ] || fail "$dir: uninstall left lib/multisum"
}

echo "== package check: cmake --install and uninstall"
check build-package
echo "== package check: a cross build with no emulator gets its command names"
# Naming the target system makes this a cross build to CMake, and no
# emulator is set: the installed program is never run.
check build-package-cross -DCMAKE_SYSTEM_NAME="$(uname -s)"
echo "package check passed"
