#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes the release files of the current commit in OUTDIR (default
# build-release, new or empty): the source archive (git archive, or the
# tarball's own tree), the .deb (as root: packaging/deb_build.sh, in the
# Debian 13 chroot), the static archive for this machine and for i386, armhf
# and arm64 (as root in scripts/cross.sh's chroot; otherwise only those
# whose cross compiler is here), SHA256SUMS and
# SHA512SUMS, and SHA256SUMS.asc when MULTISUM_SIGNING_KEY names the maker's
# gpg key. Everything is built from the source archive, so what is not
# committed never reaches a release; SOURCE_DATE_EPOCH defaults to the
# commit's time, so two runs give the same bytes wherever they run, also from
# the extracted tarball. The settings go to every build and must give the
# maker's and maintainer's details (docs/packaging.md, "Releasing").
# Usage: scripts/release.sh [OUTDIR [-DSETTING=VALUE...]]
set -euo pipefail
umask 022
export LC_ALL=C
# What gzip, tar, xz, zstd, dpkg-deb and CMake's install take from the
# environment would change the release's bytes.
unset GZIP TAR_OPTIONS TAPE POSIXLY_CORRECT XZ_OPT XZ_DEFAULTS ZSTD_CLEVEL ZSTD_NBTHREADS \
  DPKG_DEB_COMPRESSOR_TYPE DPKG_DEB_COMPRESSOR_LEVEL DPKG_DEB_THREADS_MAX \
  CMAKE_INSTALL_MODE DESTDIR
# So would what the compiler, the linker, pkg-config and CMake take from it
# (flags, another compiler, other libraries, a toolchain file): the release
# is built with the defaults alone, the same wherever it is made.
unset CC CXX CFLAGS CXXFLAGS CPPFLAGS LDFLAGS LDLIBS CPATH C_INCLUDE_PATH CPLUS_INCLUDE_PATH \
  LIBRARY_PATH LD_RUN_PATH GCC_EXEC_PREFIX COMPILER_PATH OPENSSL_ROOT_DIR OPENSSL_CONF
for variable in $(compgen -e); do
  case $variable in CMAKE_* | PKG_CONFIG* | CCACHE_*) unset "$variable" ;; esac
done
start=$SECONDS
here=$(cd "$(dirname "$0")/.." && pwd)

fail() {
  echo "release: $*" >&2
  exit 1
}

outdir=${1:-$here/build-release}
[ $# -gt 0 ] && shift
for setting in "$@"; do
  case $setting in -D?*) ;; *) fail "not a -DSETTING=VALUE: $setting" ;; esac
done

# given NAME: the value of the last -DNAME[:TYPE]=VALUE, or nothing.
given() {
  local setting value=""
  for setting in "${settings[@]}"; do
    [[ $setting =~ ^-D$1(:[A-Za-z]+)?=(.*)$ ]] && value=${BASH_REMATCH[2]}
  done
  printf '%s' "$value"
}
# A release goes to others: the placeholders a plain build keeps (the
# defaults in install/CMakeLists.txt and packaging/packaging.cmake) must not.
settings=("$@")
missing=()
for placeholder in "MULTISUM_AUTHOR_WEBSITE=https://www.example.org" \
  "MULTISUM_AUTHOR_QQ=10000" "MULTISUM_AUTHOR_EMAIL=maker@example.org"; do
  name=${placeholder%%=*}
  value=$(given "$name")
  if [ -z "$value" ] || [ "$value" = "${placeholder#*=}" ]; then missing+=("$name"); fi
done
maintainer=$(given MULTISUM_MAINTAINER)
case $maintainer in "" | "multisum maker <"*) missing+=(MULTISUM_MAINTAINER) ;; esac
if [ ${#missing[@]} -gt 0 ]; then
  echo "release: a release must not carry a plain build's placeholders; give these settings:" >&2
  printf '  -D%s=...\n' "${missing[@]}" >&2
  exit 1
fi

# The maker's signing key, when given, must be usable before the builds start.
signing_key=${MULTISUM_SIGNING_KEY:-}
[ -z "$signing_key" ] || command -v gpg >/dev/null ||
  fail "MULTISUM_SIGNING_KEY is set, but gpg is not installed (apt-get install gnupg)"
[ -z "$signing_key" ] || gpg --batch --list-secret-keys -- "$signing_key" >/dev/null 2>&1 ||
  fail "MULTISUM_SIGNING_KEY=$signing_key: gpg has no secret key of that name"

commit_time=$("$here/scripts/source.sh" commit)
commit=${commit_time%% *}
if [ -d "$here/.git" ] || [ -f "$here/.git" ]; then
  if [ -n "$(git -C "$here" status --porcelain --untracked-files=no)" ]; then
    echo "release: changes that are not committed are left out of the release of $commit" >&2
  fi
else
  echo "release: no git clone here (a release tarball): this tree is released as it stands, as commit $commit" >&2
fi
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-${commit_time#* }}
# The version lives in project() alone.
version=$("$here/scripts/source.sh" cat CMakeLists.txt "$commit" |
  sed -n 's/^project(multisum VERSION \([0-9][^ )]*\).*/\1/p')
[ -n "$version" ] || fail "no project(multisum VERSION ...) in CMakeLists.txt"
# Two different programs must never share a version: changes still under
# "Unreleased" are released only once their section names a version.
changelog=$("$here/scripts/source.sh" cat CHANGELOG.md "$commit") || fail "no CHANGELOG.md in commit $commit"
today=$(date -u +%Y-%m-%d)
fix="rename it \"## $version - $today\" (the version in CMakeLists.txt and the release date)"
grep -q "^## $version - " <<<"$changelog" &&
  fix="raise the version in CMakeLists.txt's project() (the changelog has $version already), rename the section to \"## NEW-VERSION - $today\""
! grep -q '^## Unreleased' <<<"$changelog" || fail "CHANGELOG.md has an \"## Unreleased\" section: $fix, and commit"

mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)
[ -z "$(ls -A "$outdir")" ] || fail "$outdir is not empty"

# The builds go to a scratch folder, or to MULTISUM_RELEASE_WORK, a new
# folder that keeps them (the release check repackages them).
if [ -n "${MULTISUM_RELEASE_WORK:-}" ]; then
  mkdir "$MULTISUM_RELEASE_WORK" || fail "MULTISUM_RELEASE_WORK must name a new folder"
  work=$(cd "$MULTISUM_RELEASE_WORK" && pwd)
else
  work=$(mktemp -d "${TMPDIR:-/tmp}/multisum-release-XXXXXX")
  trap 'rm -rf "$work"' EXIT
fi
# Runs a command quietly, showing its output only when it fails.
quiet() { "$@" >"$work/log" 2>&1 || { cat "$work/log" >&2 && fail "failed: $*"; }; }

echo "== multisum $version, commit $commit, SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH"
source=multisum-$version
"$here/scripts/source.sh" tar "$source" "$commit" | gzip -9n >"$work/$source.tar.gz"
mv "$work/$source.tar.gz" "$outdir/"
tar -xzf "$outdir/$source.tar.gz" -C "$work"
src=$work/$source
echo "$source.tar.gz"

deliver() { cp "$@" "$outdir/" && printf '%s\n' "${@##*/}"; }  # deliver FILE...: into OUTDIR

# The static program alone, no tests.
quiet cmake -S "$src" -B "$work/static" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DMULTISUM_BUILD_TESTS=OFF -DMULTISUM_BUILD_BENCH=OFF -DMULTISUM_LINK=static "$@"
quiet cmake --build "$work/static" --target static_archive -j"$(nproc)"
deliver "$work"/static/multisum-*-static.tar.gz
# The .deb as a distribution makes it, before the cross builds add their
# folders to the sources.
if [ "$(id -u)" -eq 0 ]; then
  mkdir "$work/deb"
  quiet "$src/packaging/deb_build.sh" "$work/deb" "$@"
  deliver "$work"/deb/multisum_*.deb
else
  echo "(the .deb: not root, for the Debian 13 chroot: no .deb)"
fi

# As root, in the cross chroot (scripts/cross.sh's default), which leaves
# this machine's packages alone; otherwise with a cross compiler that is
# here already, or not at all.
for cross in i386:i686-linux-gnu-g++ armhf:arm-linux-gnueabihf-g++ arm64:aarch64-linux-gnu-g++; do
  arch=${cross%%:*} cxx=${cross#*:} where=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v "$cxx" >/dev/null; then
      echo "($arch: not root, for the cross chroot, and no $cxx here: no archive)"
      continue
    fi
    where=(--host)
  fi
  quiet "$src/scripts/cross.sh" "$arch" --archive "${where[@]}" -DMULTISUM_LINK=static "$@"
  deliver "$src/build-$arch"/multisum-*-static.tar.gz
done

# The sums, in the line format coreutils' sha256sum -c reads. The program
# skips what it cannot read without a word: count the lines.
cd "$outdir"
files=(*)
for sums in sha256sum:SHA256SUMS sha512sum:SHA512SUMS; do
  "$work/static/multisum" "${sums%%:*}" "${files[@]}" >"${sums#*:}"
  [ "$(wc -l <"${sums#*:}")" -eq ${#files[@]} ] || fail "${sums#*:} misses files"
  echo "${sums#*:}"
done
if [ -n "$signing_key" ]; then
  gpg --batch --yes --local-user "$signing_key" --armor --detach-sign --output SHA256SUMS.asc SHA256SUMS ||
    fail "gpg could not sign SHA256SUMS with $signing_key"
  echo "SHA256SUMS.asc"
fi
echo "== release in $outdir ($((SECONDS - start)) s)"
