#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks the release files of the current commit (scripts/release.sh): two
# runs in two folders, the second with the settings of the archivers,
# compressors, compiler and CMake that a user may have in the environment,
# give the same bytes; coreutils accepts the sums; lintian --pedantic finds
# no error or warning, and every override has its reason; the .deb depends
# on libgcrypt's package; each static archive holds the nine names as hard
# links of a program without a dynamic loader; neither holds an install
# record or the uninstall script; as root, dpkg -i installs the names without
# shadowing coreutils and dpkg --purge leaves nothing; and packages made
# under umask 077 hold only modes 0755 and 0644.
# Needs: what release.sh needs, lintian, dpkg-dev, coreutils, binutils.
set -euo pipefail
cd "$(dirname "$0")/.."
names=(md5sum sha1sum sha256sum sha384sum sha512sum sha3sum224 sha3sum256 sha3sum384 sha3sum512)

fail() {
  echo "release_check: $*" >&2
  exit 1
}

for tool in lintian dpkg-deb dpkg-query dpkg-shlibdeps readelf tar gzip cmp; do
  command -v "$tool" >/dev/null || fail "$tool is missing (apt-get install lintian dpkg-dev binutils)"
done

scratch=$(mktemp -d /tmp/multisum-release-check-XXXXXX)
printf 'abc' >"$scratch/abc"
installed=no
cleanup() {  # the package must not outlive the check, whatever failed
  [ $installed = no ] || dpkg --purge multisum >/dev/null 2>&1 || echo "release_check: dpkg --purge multisum failed" >&2
  rm -rf "$scratch"
}
trap cleanup EXIT

# Runs a command quietly, showing its output only when it fails.
quiet() { "$@" >"$scratch/log" 2>&1 || { cat "$scratch/log" >&2 && fail "failed: $*"; }; }

echo "== release check: two runs, two folders, the same bytes"
# These stand for the maker's and the maintainer's details.
settings=(-DMULTISUM_AUTHOR_WEBSITE=https://release-check.example.net -DMULTISUM_AUTHOR_QQ=20000
  -DMULTISUM_AUTHOR_EMAIL=release-check@example.net
  "-DMULTISUM_MAINTAINER=Release Check <release-check@example.net>")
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
for file in "$a"/*; do
  cmp "$file" "$b/${file##*/}" || fail "${file##*/} differs between two runs"
done
echo "identical: $(ls "$a" | tr '\n' ' ')"
(cd "$a" && /usr/bin/sha256sum --strict -c SHA256SUMS && /usr/bin/sha512sum --strict --quiet -c SHA512SUMS) ||
  fail "coreutils does not accept the sums"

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

# check_release DIR: the checks of one release's files.
check_release() {
  local dir=$1 deb archive links program listing
  deb=$(ls "$dir"/multisum_*.deb)
  listing=$(dpkg-deb --fsys-tarfile "$deb" | tar -tv)
  check_listing "${deb##*/}" "$listing"
  check_listing "${deb##*/} (control)" "$(dpkg-deb --ctrl-tarfile "$deb" | tar -tv)"
  for archive in "$dir"/multisum-*-static.tar.gz; do
    listing=$(tar -tvzf "$archive")
    check_listing "${archive##*/}" "$listing"
    links=$(grep -c '^h.*/lib/multisum/bin/[^/]* link to [^/]*/bin/multisum$' <<<"$listing" || true)
    [ "$links" = 9 ] || fail "${archive##*/} does not hold the nine names as hard links ($links)"
    for file in share/doc/multisum/copyright share/doc/multisum/LICENSE share/man/man1/multisum.1.gz; do
      grep -q " [^/ ]*/$file\$" <<<"$listing" || fail "${archive##*/} lacks $file"
    done
  done
}

echo "== release check: modes, links, contents"
check_release "$a"
deb=$(ls "$a"/multisum_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
case $depends in
*libgcrypt20*) echo "Depends: $depends" ;;
*) fail "the .deb does not depend on libgcrypt's package: '$depends'" ;;
esac
# A Debian revision, and the maintainer the release was given.
version=$(dpkg-deb -f "$deb" Version)
[[ $version == *-[0-9]* ]] || fail "the .deb's version $version has no Debian revision"
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[ "$maintainer" = "${settings[3]#*=}" ] || fail "the .deb's maintainer is '$maintainer'"
echo "Version: $version, Maintainer: $maintainer"
native=$(ls "$a"/multisum-*-linux-amd64-static.tar.gz 2>/dev/null || true)
if [ -n "$native" ] && [ "$(uname -m)" = x86_64 ]; then
  tar -xzf "$native" -C "$scratch"
  program=$(echo "$scratch"/multisum-*-static/bin/multisum)
  headers=$(readelf -l "$program")
  ! grep -q 'program interpreter' <<<"$headers" || fail "${native##*/}: the program is not static"
  for name in md5sum sha256sum sha512sum; do
    [ "$("${program%/bin/multisum}/lib/multisum/bin/$name" "$scratch/abc")" = "$("/usr/bin/$name" "$scratch/abc")" ] ||
      fail "${native##*/}: $name does not digest as /usr/bin/$name"
  done
fi

echo "== release check: lintian --pedantic"
# Every tag is shown, overridden ones too (O:, with their reason as N:
# lines); an error or a warning that is not overridden fails. lintian's own
# --fail-on would count overridden tags too. It only warns about root.
out=$(lintian --fail-on none --pedantic --show-overrides "$deb" 2>&1) || fail "lintian could not check $deb: $out"
out=$(grep -v 'running with root privileges' <<<"$out" || true)
echo "$out"
if grep -q '^[EW]:' <<<"$out"; then fail "lintian found errors or warnings in ${deb##*/}"; fi
overridden=$(grep '^O:' <<<"$out" || true)
[ -z "$overridden" ] || ! grep -Eqv 'package-contains-hardlink|initial-upload-closes-no-bugs' <<<"$overridden" ||
  fail "an unexpected lintian override"
awk '/^N:/ { reason = 1; next } /^O:/ && !reason { bad = 1 } { reason = 0 } END { exit bad }' <<<"$out" ||
  fail "a lintian override has no reason"

echo "== release check: dpkg -i and dpkg --purge"
if [ "$(id -u)" -ne 0 ]; then
  echo "not root: dpkg -i / dpkg --purge skipped"
elif dpkg-query -W multisum >/dev/null 2>&1 || [ -e /usr/bin/multisum ] || [ -e /usr/lib/multisum ]; then
  echo "multisum is already on this system: dpkg -i / dpkg --purge skipped so as not to disturb it"
else
  listed=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./|/|; s|/$||' | grep -v '^\.\?$' | sort)
  # own PATH: whether a path of the package is its own, not a directory it
  # shares with other packages. None of its own may belong to another
  # package (dpkg would refuse, or removing it would take theirs), and none
  # may outlive the purge.
  own() { case $1 in */multisum | */multisum/*) ;; *) [ ! -d "$1" ] || [ -L "$1" ] ;; esac; }
  while IFS= read -r path; do
    ! own "$path" || ! owner=$(dpkg-query -S "$path" 2>/dev/null) || fail "$path belongs to another package: $owner"
  done <<<"$listed"
  installed=yes
  quiet dpkg -i "$deb"
  for name in "${names[@]}"; do
    [ "$(stat -c %i "/usr/lib/multisum/bin/$name")" = "$(stat -c %i /usr/bin/multisum)" ] ||
      fail "/usr/lib/multisum/bin/$name is not a link of /usr/bin/multisum"
    [ "$(command -v "$name")" != "/usr/lib/multisum/bin/$name" ] || fail "$name is shadowed"
  done
  [ "$(/usr/lib/multisum/bin/sha256sum "$scratch/abc")" = "$(/usr/bin/sha256sum "$scratch/abc")" ] ||
    fail "the installed sha256sum does not digest as coreutils does"
  quiet dpkg --purge multisum
  installed=no
  if dpkg-query -W multisum >/dev/null 2>&1; then fail "dpkg --purge left multisum known to dpkg"; fi
  left=$(ls /var/lib/dpkg/info/multisum.* 2>/dev/null || true)
  [ -z "$left" ] || fail "dpkg --purge left $left"
  while IFS= read -r path; do
    ! own "$path" || { [ ! -e "$path" ] && [ ! -L "$path" ]; } || fail "dpkg --purge left $path"
  done <<<"$listed"
  echo "installed and purged: nothing left"
fi

echo "== release check: packages made under umask 077"
(
  umask 077
  # What the compiler and the build leave is private under this umask.
  chmod -R go-rwx "$kept"
  rm -f "$kept"/static/multisum-*-static.tar.gz "$kept"/shared/multisum_*.deb
  quiet cmake --build "$kept/static" --target static_archive
  cd "$kept/shared" && quiet cpack -G DEB
)
mkdir "$scratch/umask"
cp "$kept"/static/multisum-*-static.tar.gz "$kept"/shared/multisum_*.deb "$scratch/umask/"
check_release "$scratch/umask"
echo "release check passed"
