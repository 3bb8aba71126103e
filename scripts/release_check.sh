#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the release files of the current commit (scripts/release.sh), as
# root: two runs in two folders, the second with the settings of the
# archivers, compressors, compiler and CMake that a user may have in the
# environment, give the same bytes; coreutils accepts the sums; the .deb
# (which release.sh makes only once lintian --pedantic finds no error or
# warning in it and its source package) depends on libgcrypt20, has a Debian
# revision and the maintainer given; each static archive holds the nine
# names as hard links of a program without a dynamic loader; neither holds
# an install record or the uninstall script, or a mode but 0755 and 0644;
# in the Debian 13 chroot's throw-away overlay, dpkg -i installs the names
# without shadowing coreutils and dpkg --purge leaves nothing; and a static
# archive made under umask 077 holds only modes 0755 and 0644.
# --files DIR: only the checks of the packages in DIR.
# Needs: what release.sh needs, coreutils, binutils.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
  echo "release_check: $*" >&2
  exit 1
}
# These stand for the maker's and the maintainer's details.
maintainer="Release Check <release-check@example.net>"
settings=(-DMULTISUM_AUTHOR_WEBSITE=https://release-check.example.net -DMULTISUM_AUTHOR_QQ=20000
  -DMULTISUM_AUTHOR_EMAIL=release-check@example.net "-DMULTISUM_MAINTAINER=$maintainer")

# check_listing NAME LISTING: every entry of a `tar -tv` listing is a
# directory 0755 or a file 0644 or 0755, owned by root, and none is an
# install record or the uninstall script cmake --install puts beside one.
check_listing() {
  local bad
  bad=$(awk '
    $1 ~ /^d/ && $1 != "drwxr-xr-x" { print; next }
    $1 ~ /^[-h]/ && $1 !~ /^[-h]rw-r--r--$/ && $1 !~ /^[-h]rwxr-xr-x$/ { print; next }
    $1 !~ /^[-hd]/ { print; next }
    $2 != "root/root" && $2 != "0/0" { print; next }
    /install\.sha256|lib\/multisum\/uninstall\.cmake/ { print }' <<<"$2")
  [ -z "$bad" ] || fail "$1 holds entries of the wrong mode or owner, or an install record:
$bad"
}

# check_files DIR: the checks of the packages among one release's files.
check_files() {
  local dir=$1 deb archive links listing version
  for archive in "$dir"/multisum-*-static.tar.gz; do
    listing=$(tar -tvzf "$archive")
    check_listing "${archive##*/}" "$listing"
    links=$(grep -c '^h.*/lib/multisum/bin/[^/]* link to [^/]*/bin/multisum$' <<<"$listing" || true)
    [ "$links" = 9 ] || fail "${archive##*/} does not hold the nine names as hard links ($links)"
    for file in share/doc/multisum/copyright share/doc/multisum/LICENSE share/man/man1/multisum.1.gz; do
      grep -q " [^/ ]*/$file\$" <<<"$listing" || fail "${archive##*/} lacks $file"
    done
  done
  deb=$(echo "$dir"/multisum_*.deb)
  check_listing "${deb##*/}" "$(dpkg-deb --fsys-tarfile "$deb" | tar -tv)"
  check_listing "${deb##*/} (control)" "$(dpkg-deb --ctrl-tarfile "$deb" | tar -tv)"
  [[ $(dpkg-deb -f "$deb" Depends) == *libgcrypt20* ]] ||
    fail "the .deb does not depend on libgcrypt's package: '$(dpkg-deb -f "$deb" Depends)'"
  version=$(dpkg-deb -f "$deb" Version)
  [[ $version =~ ^[0-9][^-]*-[0-9][0-9A-Za-z.+~]*$ ]] || fail "the .deb's version $version has no Debian revision"
  [ "$(dpkg-deb -f "$deb" Maintainer)" = "$maintainer" ] ||
    fail "the .deb's maintainer is '$(dpkg-deb -f "$deb" Maintainer)'"
  echo "${deb##*/}: Version $version, Maintainer $maintainer"
}
if [ "${1:-}" = --files ]; then
  check_files "$2"
  exit
fi

[ "$(id -u)" -eq 0 ] || fail "the .deb is made and installed in the Debian 13 chroot: run as root"
for tool in dpkg-deb readelf tar gzip cmp; do
  command -v "$tool" >/dev/null || fail "$tool is missing (apt-get install dpkg-dev binutils)"
done
scratch=$(mktemp -d /tmp/multisum-release-check-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
printf 'abc' >"$scratch/abc"
# Runs a command quietly, showing its output only when it fails.
quiet() { "$@" >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2 && fail "failed: $*"; }; }

echo "== release check: two runs, two folders, the same bytes"
# Different folders and lengths of build paths, and a hostile environment.
mkdir -p "$scratch/tmp-a" "$scratch/tmp-b/longer/path"
TMPDIR=$scratch/tmp-a scripts/release.sh "$scratch/a" "${settings[@]}"
kept=$scratch/tmp-b/longer/path/work
TMPDIR=$scratch/tmp-b/longer/path MULTISUM_RELEASE_WORK=$kept \
  GZIP=--rsyncable TAR_OPTIONS=--hard-dereference TAPE="$scratch/tape" XZ_OPT=-0 XZ_DEFAULTS=-0 \
  ZSTD_CLEVEL=1 DPKG_DEB_COMPRESSOR_TYPE=gzip DPKG_DEB_COMPRESSOR_LEVEL=1 CMAKE_INSTALL_MODE=SYMLINK \
  CC=gcc CXX=g++ CFLAGS=-O1 CXXFLAGS="-O1 -fno-omit-frame-pointer" CPPFLAGS=-DMULTISUM_RELEASE_CHECK=1 \
  LDFLAGS=-Wl,-z,norelro LD_RUN_PATH=/opt/release-check CMAKE_BUILD_TYPE=Debug \
  quiet scripts/release.sh "$scratch/b/release" "${settings[@]}"
[ ! -e "$scratch/tape" ] || fail "the release wrote to TAPE"
a=$scratch/a
b=$scratch/b/release
[ "$(ls "$a")" = "$(ls "$b")" ] || fail "the runs made different files: $(ls "$a") / $(ls "$b")"
differ=()
for file in "$a"/*; do
  cmp -s "$file" "$b/${file##*/}" || differ+=("${file##*/}")
done
[ ${#differ[@]} -eq 0 ] || fail "these differ between the two runs: ${differ[*]}"
echo "identical: $(ls "$a" | tr '\n' ' ')"
(cd "$a" && /usr/bin/sha256sum --strict -c SHA256SUMS && /usr/bin/sha512sum --strict --quiet -c SHA512SUMS) ||
  fail "coreutils does not accept the sums"

echo "== release check: modes, links, contents"
check_files "$a"
native=$(ls "$a"/multisum-*-linux-amd64-static.tar.gz 2>/dev/null || true)
if [ -n "$native" ] && [ "$(uname -m)" = x86_64 ]; then
  tar -xzf "$native" -C "$scratch"
  program=$(echo "$scratch"/multisum-*-static/bin/multisum)
  ! readelf -l "$program" | grep -q 'program interpreter' || fail "${native##*/}: the program is not static"
  for name in md5sum sha256sum sha512sum; do
    [ "$("${program%/bin/multisum}/lib/multisum/bin/$name" "$scratch/abc")" = "$("/usr/bin/$name" "$scratch/abc")" ] ||
      fail "${native##*/}: $name does not digest as /usr/bin/$name"
  done
fi

echo "== release check: dpkg -i and dpkg --purge, in the Debian 13 chroot"
mkdir "$scratch/chroot"
cp "$a"/multisum_*.deb "$scratch/abc" "$scratch/chroot/"
cat >"$scratch/chroot/job.sh" <<'EOF_JOB'
set -euo pipefail
fail() {
  echo "release_check: $*" >&2
  exit 1
}
deb=$(echo multisum_*.deb)
listed=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^\.\?$' | sort)
# own PATH: whether a path of the package is its own, not a directory it
# shares with other packages. None of its own may belong to another
# package (dpkg would refuse, or removing it would take theirs), and none
# may outlive the purge.
own() { case $1 in */multisum | */multisum/*) ;; *) [ ! -d "$1" ] || [ -L "$1" ] ;; esac; }
while IFS= read -r path; do
  ! own "$path" || ! owner=$(dpkg-query -S "$path" 2>/dev/null) || fail "$path belongs to another package: $owner"
done <<<"$listed"
dpkg -i "$deb" >log 2>&1 || { cat log >&2 && fail "dpkg -i $deb failed"; }
for name in md5sum sha1sum sha256sum sha384sum sha512sum sha3sum224 sha3sum256 sha3sum384 sha3sum512; do
  [ "$(stat -c %i "/usr/lib/multisum/bin/$name")" = "$(stat -c %i /usr/bin/multisum)" ] ||
    fail "/usr/lib/multisum/bin/$name is not a link of /usr/bin/multisum"
  [ "$(command -v "$name")" != "/usr/lib/multisum/bin/$name" ] || fail "$name is shadowed"
done
[ "$(/usr/lib/multisum/bin/sha256sum abc)" = "$(/usr/bin/sha256sum abc)" ] ||
  fail "the installed sha256sum does not digest as coreutils does"
multisum -author | grep -q release-check@example.net || fail "multisum -author does not name the maker given"
dpkg --purge multisum >log 2>&1 || { cat log >&2 && fail "dpkg --purge multisum failed"; }
if dpkg-query -W multisum >/dev/null 2>&1; then fail "dpkg --purge left multisum known to dpkg"; fi
left=$(ls /var/lib/dpkg/info/multisum.* 2>/dev/null || true)
[ -z "$left" ] || fail "dpkg --purge left $left"
while IFS= read -r path; do
  ! own "$path" || { [ ! -e "$path" ] && [ ! -L "$path" ]; } || fail "dpkg --purge left $path"
done <<<"$listed"
echo "installed and purged: nothing left"
EOF_JOB
scripts/distro.sh trixie --run "$scratch/chroot" bash job.sh

echo "== release check: a static archive made under umask 077"
(
  umask 077
  # What the compiler and the build leave is private under this umask.
  chmod -R go-rwx "$kept"
  rm -f "$kept"/static/multisum-*-static.tar.gz
  quiet cmake --build "$kept/static" --target static_archive
)
archive=$(echo "$kept"/static/multisum-*-static.tar.gz)
check_listing "${archive##*/}, made under umask 077," "$(tar -tvzf "$archive")"
echo "release check passed"
