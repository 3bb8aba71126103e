#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The .deb, made as a distribution makes it: this commit's source tarball
# (scripts/source.sh) built by dpkg-buildpackage with packaging/debian, as
# nobody and offline, in a Debian 13 chroot holding only build-essential,
# the packaging tools, git and the Build-Depends. Fails when the build or
# its tests fail, when the package holds an install record or an uninstall,
# or when lintian --pedantic finds an error or a warning in the source or
# the binary package. The maintainer, Debian revision and maker's details
# are packaging/debian's, or those among the settings (MULTISUM_MAINTAINER,
# MULTISUM_DEBIAN_REVISION, MULTISUM_AUTHOR_*...); with OUTDIR, the .deb
# goes there. Needs root (scripts/distro.sh).
# Usage: packaging/deb_build.sh [OUTDIR [-DSETTING=VALUE...]]
set -euo pipefail
fail() {
  echo "deb_build: $*" >&2
  exit 1
}
if [ "${1:-}" != --in-chroot ]; then
  cd "$(dirname "$0")/.."
  out=${1:-}
  [ $# -eq 0 ] || shift
  version=$(sed -n 's/^project(multisum VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  work=$(mktemp -d "${TMPDIR:-/tmp}/multisum-deb-XXXXXX")
  trap 'rm -rf "$work"' EXIT
  scripts/source.sh tar "multisum-$version" | gzip -9n >"$work/multisum_$version.orig.tar.gz"
  cp packaging/deb_build.sh "$work/"
  scripts/distro.sh trixie --run "$work" bash deb_build.sh --in-chroot "$version" "$@"
  [ -z "$out" ] || { mkdir -p "$out" && cp "$work"/multisum_*.deb "$out/"; }
  exit
fi
version=$2
shift 2
build=${TMPDIR:-/tmp}/deb
mkdir "$build"
cp "multisum_$version.orig.tar.gz" "$build/"
tar -xzf "$build/multisum_$version.orig.tar.gz" -C "$build"
tree=$build/multisum-$version
debian=$tree/debian
cp -r "$tree/packaging/debian" "$debian"

# The settings replace debian/maker.cmake (which rules loads) and name the
# package's maintainer, revision and home page.
revision=1
if [ $# -gt 0 ]; then
  : >"$debian/maker.cmake"
  for setting; do
    [[ $setting =~ ^-D([A-Za-z0-9_]+)(:[A-Z]+)?=([^]]*)$ ]] || fail "not a -DSETTING=VALUE: $setting"
    name=${BASH_REMATCH[1]} value=${BASH_REMATCH[3]}
    type=${BASH_REMATCH[2]:-:STRING}
    printf 'set(%s [==[%s]==] CACHE %s "")\n' "$name" "$value" "${type#:}" >>"$debian/maker.cmake"
    case $name in
    MULTISUM_MAINTAINER) field=Maintainer ;;
    MULTISUM_AUTHOR_WEBSITE) field=Homepage ;;
    MULTISUM_DEBIAN_REVISION) revision=$value && continue ;;
    *) continue ;;
    esac
    while IFS= read -r line; do
      [[ $line != "$field: "* ]] || line="$field: $value"
      printf '%s\n' "$line"
    done <"$debian/control" >"$build/control" && mv "$build/control" "$debian/control"
  done
fi
# The changelog is CHANGELOG.md's, signed by the package's maintainer.
maintainer=$(sed -n 's/^Maintainer: //p' "$debian/control")
LC_ALL=C awk -v version="$version" -v revision="$revision" -v maintainer="$maintainer" \
  -v output="$debian/changelog" -f "$tree/packaging/changelog.awk" "$tree/CHANGELOG.md"

# Nothing but what building needs stays installed, so that a missing
# Build-Depends fails the build. git adds the release scripts' tests, as on
# a distributor's machine that has it.
mapfile -t deps < <(sed -n '/^Build-Depends:/,/^[^ ]/{s/^Build-Depends://;/^[^ ]/d;p}' "$debian/control" |
  tr ',' '\n' | sed 's/([^)]*)//; s/<[^>]*>//; s/ //g; /^$/d')
apt-mark showmanual | xargs -r apt-mark auto >/dev/null
apt-get install -qq -y --no-install-recommends build-essential dpkg-dev debhelper lintian git "${deps[@]}" \
  >/dev/null || fail "apt-get could not install the Build-Depends: ${deps[*]}"
apt-get autoremove -qq -y --purge >/dev/null
chown -R nobody:nogroup "$build"
as_nobody() { unshare -n setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/nonexistent "$@"; }
(cd "$tree" && as_nobody dpkg-buildpackage -us -uc) >"$build/log" 2>&1 || {
  tail -n 60 "$build/log"
  fail "dpkg-buildpackage failed"
}
grep -E "tests passed|Total Test time" "$build/log"
deb=$(echo "$build/multisum_$version-${revision}"_*.deb)
if dpkg-deb -c "$deb" | grep -E 'install\.sha256|lib/multisum/[^/]*\.cmake'; then
  fail "the package holds an install record or an uninstall (above)"
fi
# The source and the binary package; the .changes would name the changelog's
# distribution, "upstream", which no Debian suite is.
(cd "$build" && as_nobody lintian --fail-on error,warning --pedantic --display-info multisum_*.dsc "${deb##*/}")
cp "$deb" .
echo "deb_build: ${deb##*/} built, tested and clean"
