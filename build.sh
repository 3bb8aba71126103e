#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the program alone (installing any missing Debian package) and runs it
# from the directory this script was called from, so FILE and PATTERN
# arguments mean what they would mean to the program itself. Prints only what
# the program prints; the build's own output is shown only when it fails.
# Usage: ./build.sh [ALGORITHM [FILE|PATTERN]...]
#   With no arguments it says what it built and runs one example.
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

# A build/ configured with the tests (by ./test.sh or the README's quick
# loop) needs their packages too, since building may configure it again.
need=build
grep -qsx 'MULTISUM_BUILD_TESTS:BOOL=ON' "$root/build/CMakeCache.txt" && need=suite
# deps.sh says on standard error what it installs and why (as root), or the
# line to run; what apt-get prints goes to the log, shown if it fails.
if ! "$root/scripts/deps.sh" $need >"$log"; then
  cat "$log" >&2
  exit 1
fi
# The tests belong to ./test.sh, which shares build/: a first configure
# leaves them out, and build/ is otherwise used as ./test.sh (or the user)
# configured it, since only the program's target is built either way. A
# configure that failed left no build file: it runs again, to show its
# cause again; a build/ this run made and could not configure is removed.
if [ ! -f "$root/build/build.ninja" ] && [ ! -f "$root/build/Makefile" ]; then
  options=()
  made=no
  if [ ! -f "$root/build/CMakeCache.txt" ]; then
    [ -e "$root/build" ] || made=yes
    options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DMULTISUM_BUILD_TESTS=OFF -DMULTISUM_BUILD_BENCH=OFF)
  fi
  if ! cmake -S "$root" -B "$root/build" "${options[@]}" >"$log" 2>&1; then
    cat "$log" >&2
    [ $made = no ] || rm -rf "$root/build"
    echo "build.sh: failed: cmake -S $root -B $root/build ${options[*]}$([ $made = no ] ||
      echo " (build/ removed: the next run configures it anew)")" >&2
    exit 1
  fi
fi
quiet cmake --build "$root/build" --target multisum -j"$(nproc)"

# exec would skip the EXIT trap: the log goes first.
rm -f "$log"
trap - EXIT
if [ $# -gt 0 ]; then
  exec "$root/build/multisum" "$@"
fi

# Without arguments: what was built, and one run of it to show the form.
cd "$root"
cat <<EOF
Built $root/build/multisum, one program for nine digest commands:
md5sum sha1sum sha256sum sha384sum sha512sum sha3sum224 sha3sum256 sha3sum384 sha3sum512
An example, in $root:
\$ build/multisum sha256sum README.md
EOF
build/multisum sha256sum README.md
cat <<'EOF'
Digest your own files with: ./build.sh ALGORITHM [FILE|PATTERN]...
  for instance: ./build.sh sha256sum '*.txt'
Run every test and check with ./test.sh (as root; about half an hour).
EOF
