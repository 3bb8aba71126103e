#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks every way multisum is delivered, in a build of the program alone
# (build-package/, and build-package-shared/ for the shared link):
#   cmake --install into a staging prefix, then the uninstall target;
#   cpack -G DEB and -G TGZ, and lintian on the .deb (no errors allowed);
#   as root, dpkg -i then dpkg -r of the .deb, which must leave nothing behind.
# The package's command names go to /usr/lib/multisum/bin, which is on no
# PATH, so nothing shadows the system's own md5sum ... sha512sum meanwhile.
# Needs: cmake, ninja, g++, libssl-dev, dpkg-dev, lintian, tar, gzip.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
names=(md5sum sha1sum sha256sum sha384sum sha512sum sha3sum224 sha3sum256 sha3sum384 sha3sum512)

fail() {
  echo "package_check: $*" >&2
  exit 1
}

for tool in cpack dpkg-deb dpkg-shlibdeps lintian tar gzip; do
  command -v "$tool" >/dev/null ||
    fail "$tool is missing (apt-get install cmake dpkg-dev lintian tar gzip)"
done

scratch=$(mktemp -d /tmp/multisum-package-XXXXXX)
installed_deb=""
cleanup() {
  # The package must not outlive the check, whatever failed.
  if [ -n "$installed_deb" ]; then
    dpkg -r multisum >/dev/null 2>&1 || echo "package_check: dpkg -r multisum failed" >&2
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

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

# Shows every lintian tag, pedantic ones included (and overridden ones,
# marked O:), and fails on an error that is not overridden (E:). The status
# is judged from the output, since with --show-overrides lintian's own
# --fail-on counts overridden tags too. lintian only warns about root.
run_lintian() {
  local out
  out=$(lintian --fail-on none --pedantic --show-overrides "$1" 2>&1) ||
    fail "lintian could not check $1: $out"
  grep -v -e 'running with root privileges' -e '^N:' <<<"$out" || true
  if grep -q '^E:' <<<"$out"; then fail "lintian found errors in $1"; fi
}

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

echo "== package check: cpack and lintian"
(cd build-package && quiet cpack -G DEB && quiet cpack -G TGZ)
deb=$(ls build-package/multisum_*.deb)
tgz=$(ls build-package/multisum-*.tar.gz)
[ "$(tar -tvzf "$tgz" | grep -c '^h.*/lib/multisum/bin/.* link to .*/bin/multisum$')" = 9 ] ||
  fail "$tgz does not hold the nine names as hard links"
[ -z "$(dpkg-deb -f "$deb" Depends)" ] || fail "the static package has dependencies"
run_lintian "$deb"

echo "== package check: dpkg -i and dpkg -r"
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: dpkg -i / dpkg -r skipped"
elif dpkg-query -W multisum >/dev/null 2>&1 || [ -e /usr/bin/multisum ] || [ -e /usr/lib/multisum ]; then
  echo "multisum is already on this system: dpkg -i / dpkg -r skipped so as not to disturb it"
else
  listed=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | sort)
  installed_deb=$deb
  quiet dpkg -i "$deb"
  expect_names /usr/lib/multisum/bin /usr/bin/multisum
  for name in "${names[@]}"; do
    [ "$(command -v "$name")" != "/usr/lib/multisum/bin/$name" ] || fail "$name is shadowed"
  done
  quiet dpkg -r multisum
  installed_deb=""
  dpkg-query -W -f='${Status}' multisum 2>/dev/null | grep -q 'install ok installed' &&
    fail "dpkg -r left multisum installed"
  # Directories shared with other packages stay; nothing of the package may.
  while IFS= read -r path; do
    [ -z "$path" ] && continue
    if [ -d "$path" ] && [ ! -L "$path" ]; then
      case $path in
      */multisum | */multisum/*) fail "dpkg -r left $path" ;;
      esac
    elif [ -e "$path" ] || [ -L "$path" ]; then
      fail "dpkg -r left $path"
    fi
  done <<<"$listed"
fi

echo "== package check: shared link"
build build-package-shared -DMULTISUM_LINK=shared
(cd build-package-shared && quiet cpack -G DEB)
deb=$(ls build-package-shared/multisum_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in
*libssl3* | *libcrypto*) ;;
*) fail "the shared package does not depend on libcrypto's package: '$depends'" ;;
esac
echo "Depends: $depends"
run_lintian "$deb"
echo "package check passed"
