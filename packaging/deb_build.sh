#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The distributor's build of docs/packaging.md: the source tarball of this
# commit (scripts/source.sh) built into a .deb by dpkg-buildpackage with
# packaging/debian, as nobody and offline, in a Debian 13 chroot holding
# only build-essential, the packaging tools and the Build-Depends. Fails
# when the build or its tests fail, when the package holds an install record
# or an uninstall, or when lintian complains. Needs root (scripts/distro.sh).
# Usage: packaging/deb_build.sh
set -euo pipefail
if [ "${1:-}" != --in-chroot ]; then
  cd "$(dirname "$0")/.."
  version=$(sed -n 's/^project(multisum VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  work=$(mktemp -d /tmp/multisum-deb-XXXXXX)
  trap 'rm -rf "$work"' EXIT
  scripts/source.sh tar "multisum-$version" | gzip -9n >"$work/multisum_$version.orig.tar.gz"
  cp packaging/deb_build.sh "$work/"
  exec scripts/distro.sh trixie --run "$work" bash deb_build.sh --in-chroot "$version"
fi
version=$2
build=/tmp/deb
mkdir "$build"
tar -xzf "multisum_$version.orig.tar.gz" -C "$build"
tree=$build/multisum-$version
cp -r "$tree/packaging/debian" "$tree/debian"
printf '%s\n' "multisum ($version-1) unstable; urgency=medium" "" "  * New upstream release." "" \
  " -- multisum maker <maker@example.net>  $(date -R -d "@${SOURCE_DATE_EPOCH:-0}")" >"$tree/debian/changelog"
# Nothing but what building needs stays installed, so that a missing
# Build-Depends fails the build.
mapfile -t deps < <(sed -n '/^Build-Depends:/,/^[^ ]/{s/^Build-Depends://;/^[^ ]/d;p}' "$tree/debian/control" |
  tr ',' '\n' | sed 's/([^)]*)//; s/<[^>]*>//; s/ //g; /^$/d')
apt-mark showmanual | xargs -r apt-mark auto >/dev/null
apt-get install -qq -y --no-install-recommends build-essential dpkg-dev debhelper lintian "${deps[@]}" \
  >/dev/null
apt-get autoremove -qq -y --purge >/dev/null
chown -R nobody:nogroup "$build"
as_nobody() { unshare -n setpriv --reuid=nobody --regid=nogroup --clear-groups env HOME=/nonexistent "$@"; }
(cd "$tree" && as_nobody dpkg-buildpackage -b -us -uc) >"$build/log" 2>&1 || {
  tail -n 60 "$build/log"
  echo "deb_build: dpkg-buildpackage failed" >&2
  exit 1
}
grep -E "tests passed|Total Test time" "$build/log"
deb=$(ls "$build"/multisum_"$version"-1_*.deb)
if dpkg-deb -c "$deb" | grep -E 'install\.sha256|lib/multisum/[^/]*\.cmake'; then
  echo "deb_build: the package holds an install record or an uninstall (above)" >&2
  exit 1
fi
# The changelog above stands in for a distributor's: it closes no ITP bug.
(cd "$build" && as_nobody lintian --fail-on error,warning --pedantic --display-info \
  --suppress-tags initial-upload-closes-no-bugs multisum_"$version"-1_*.changes)
echo "deb_build: $(basename "$deb") built, tested and clean"
