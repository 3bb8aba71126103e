#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# packaging/deb_build.sh's work inside the chroot, with stand-ins for apt,
# dpkg-buildpackage, dpkg-deb, lintian and the switch to nobody: only the
# Build-Depends stay installed (what the image held besides is marked
# automatic and removed), so a missing one fails the build; a package that
# holds an install record or an uninstall fails; the settings name the
# package's maintainer, revision, home page and maker's details, and the
# changelog is signed by the package's maintainer. Outside the chroot, with
# stand-ins for source.sh and distro.sh: what goes into the chroot, and the
# .deb out of it.
# Usage: deb_build_test.sh SOURCE-DIR
set -uo pipefail

source_dir=$1
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stubs=$work/stubs
apt=$work/apt
mkdir "$stubs" "$apt"
# shellcheck source=tests/check.sh
. "$(dirname "$0")/check.sh"

# The packages: one a line in $apt/manual and $apt/auto. dpkg-buildpackage
# needs each package of $work/needs, and makes a .deb whose listing
# (dpkg-deb -c) is $work/listing; it keeps what debian/ held.
cat >"$stubs/apt-mark" <<EOF
#!/bin/sh
case \$1 in
showmanual) cat "$apt/manual" ;;
auto) shift; for p; do grep -vx "\$p" "$apt/manual" >"$apt/m"; mv "$apt/m" "$apt/manual"; echo "\$p" >>"$apt/auto"; done ;;
esac
EOF
cat >"$stubs/apt-get" <<EOF
#!/bin/sh
[ -z "\${APT_FAILS:-}" ] || exit 100
case \$* in
*autoremove*) : >"$apt/auto" ;;
*install*) for p; do case \$p in -*|install) ;; *) grep -vx "\$p" "$apt/auto" >"$apt/a"; mv "$apt/a" "$apt/auto"; echo "\$p" >>"$apt/manual" ;; esac; done ;;
esac
EOF
cat >"$stubs/dpkg-buildpackage" <<EOF
#!/bin/sh
for p in \$(cat "$work/needs"); do
  cat "$apt/manual" "$apt/auto" | grep -qx "\$p" || { echo "\$p is missing"; exit 1; }
done
cp -r debian "$work/seen"
version=\$(sed -n '1s/^multisum (\([^)]*\)).*/\1/p' debian/changelog)
cp "$work/listing" "../multisum_\${version}_amd64.deb"
: >"../multisum_\$version.dsc"
echo "100% tests passed"
EOF
printf '#!/bin/sh\n[ "$1" = -c ] && cat "$2"\n' >"$stubs/dpkg-deb"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/lintian.log" >"$stubs/lintian"
# Offline as nobody: unshare -n setpriv --reuid=nobody ... COMMAND, which
# the stand-ins check and log.
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/chown.log" >"$stubs/chown"
printf '#!/bin/sh\n[ "$1" = -n ] || exit 1\nshift\nexec "$@"\n' >"$stubs/unshare"
printf '#!/bin/sh\n[ "$1 $2 $3" = "--reuid=nobody --regid=nogroup --clear-groups" ] || exit 1\nshift 3\nexec "$@"\n' \
  >"$stubs/setpriv"
chmod +x "$stubs"/*

# The source tarball: packaging/debian and what the changelog is made of.
tree=$work/src/multisum-1.0.0
mkdir -p "$tree/packaging"
cp -r "$source_dir/packaging/debian" "$source_dir/packaging/changelog.awk" "$tree/packaging/"
printf '# Changelog\n\n## 1.0.0 - 2023-11-14\n\n- First release.\n' >"$tree/CHANGELOG.md"
control=$tree/packaging/debian/control
grep -q '^Build-Depends: debhelper-compat' "$control" || fail "no Build-Depends line in $control"
sed -i 's/^Build-Depends: debhelper-compat/Build-Depends: libneeded-dev, debhelper-compat/' "$control"
tar -czf "$work/multisum_1.0.0.orig.tar.gz" -C "$work/src" multisum-1.0.0

# build NAME NEEDS LISTING SETTINGS...: deb_build.sh --in-chroot in
# $work/NAME, with the image holding libneeded-dev and libextra-dev, the
# build needing NEEDS and making a package of LISTING; status in $status,
# the output in $work/NAME.out.
build() {
  local name=$1
  mkdir "$work/$name" "$work/$name.tmp"
  printf '%s\n' libneeded-dev libextra-dev >"$apt/manual"
  : >"$apt/auto"
  echo "$2" >"$work/needs"
  printf '%s\n' "$3" >"$work/listing"
  rm -rf "$work/seen" "$work/lintian.log" "$work/chown.log"
  cp "$work/multisum_1.0.0.orig.tar.gz" "$work/$name/"
  shift 3
  (cd "$work/$name" && env TMPDIR="$work/$name.tmp" PATH="$stubs:$PATH" \
    "$bash" "$source_dir/packaging/deb_build.sh" --in-chroot 1.0.0 "$@") >"$work/$name.out" 2>&1
  status=$?
}

plain='./usr/bin/multisum'
build good libneeded-dev "$plain"
[ "$status" -eq 0 ] && [ -e "$work/good/multisum_1.0.0-1_amd64.deb" ] || fail "a good build: status $status: $(cat "$work/good.out")"
grep -q -- '--pedantic.*multisum_1.0.0-1.dsc multisum_1.0.0-1_amd64.deb' "$work/lintian.log" 2>/dev/null ||
  fail "lintian did not check the source and the binary package: $(cat "$work/lintian.log" 2>&1)"
grep -q 'tests passed' "$work/good.out" || fail "a good build does not show its tests' result: $(cat "$work/good.out")"
[ "$(cat "$work/chown.log")" = "-R nobody:nogroup $work/good.tmp/deb" ] || fail "the build is not nobody's: $(cat "$work/chown.log")"
cmp -s "$work/seen/maker.cmake" "$tree/packaging/debian/maker.cmake" || fail "without settings, debian/maker.cmake changed"
maintainer=$(sed -n 's/^Maintainer: //p' "$control")
grep -q "^ -- $maintainer  " "$work/seen/changelog" || fail "the changelog is not signed by $maintainer: $(cat "$work/seen/changelog")"

# Rows: name|what the build needs|what the package holds|what the failure
# names|the environment.
while IFS='|' read -r name needs listing expected environment; do
  # shellcheck disable=SC2086 # the environment is words
  APT_FAILS=$environment build "$name" "$needs" "$listing"
  [ "$status" -ne 0 ] && grep -q "$expected" "$work/$name.out" || fail "$name: status $status: $(cat "$work/$name.out")"
done <<'EOF_CASES'
undeclared|libneeded-dev libextra-dev|./usr/bin/multisum|libextra-dev is missing|
undeclared_says|libneeded-dev libextra-dev|./usr/bin/multisum|deb_build: dpkg-buildpackage failed|
record|libneeded-dev|./usr/lib/multisum/install.sha256|install record|
uninstall|libneeded-dev|./usr/lib/multisum/uninstall.cmake|install record|
apt_fails|libneeded-dev|./usr/bin/multisum|could not install the Build-Depends|yes
EOF_CASES

# A release's settings: its maintainer signs, its revision and home page
# are the package's, every setting goes to CMake.
build release libneeded-dev "$plain" -DMULTISUM_AUTHOR_WEBSITE=https://release.example.net \
  "-DMULTISUM_MAINTAINER=Jane Doe <jane@example.net>" -DMULTISUM_AUTHOR_QQ:STRING=30000 -DMULTISUM_DEBIAN_REVISION=3
[ "$status" -eq 0 ] && [ -e "$work/release/multisum_1.0.0-3_amd64.deb" ] || fail "a release: status $status: $(cat "$work/release.out")"
[ "$(grep -E '^(Maintainer|Homepage):' "$work/seen/control" 2>&1)" = "Maintainer: Jane Doe <jane@example.net>
Homepage: https://release.example.net" ] || fail "a release's control: $(cat "$work/seen/control" 2>&1)"
grep -q '^ -- Jane Doe <jane@example.net>  ' "$work/seen/changelog" || fail "a release's changelog: $(cat "$work/seen/changelog")"
[ "$(cat "$work/seen/maker.cmake")" = 'set(MULTISUM_AUTHOR_WEBSITE [==[https://release.example.net]==] CACHE STRING "")
set(MULTISUM_MAINTAINER [==[Jane Doe <jane@example.net>]==] CACHE STRING "")
set(MULTISUM_AUTHOR_QQ [==[30000]==] CACHE STRING "")
set(MULTISUM_DEBIAN_REVISION [==[3]==] CACHE STRING "")' ] || fail "a release's settings for CMake: $(cat "$work/seen/maker.cmake")"
build bad_setting libneeded-dev "$plain" -UMULTISUM_LINK
[ "$status" -ne 0 ] && grep -q 'not a -DSETTING=VALUE' "$work/bad_setting.out" || fail "-U given: status $status: $(cat "$work/bad_setting.out")"

# Outside the chroot: the tarball of the version in CMakeLists.txt and the
# script go to a scratch folder, which scripts/distro.sh (a stand-in that
# makes the .deb there) runs it in, with the settings; the .deb goes to
# OUTDIR, made if need be; the scratch folder goes; distro.sh's failure is
# the build's.
outer=$work/outer
mkdir -p "$outer/scripts" "$outer/packaging"
cp "$source_dir/packaging/deb_build.sh" "$outer/packaging/"
echo 'project(multisum VERSION 1.0.0 LANGUAGES CXX)' >"$outer/CMakeLists.txt"
printf '#!/bin/sh\nmkdir -p "%s/t/$2" && tar -c -C "%s/t" "$2"\n' "$work" "$work" >"$outer/scripts/source.sh"
cat >"$outer/scripts/distro.sh" <<EOF_DISTRO
#!/bin/sh
echo "\$*" >"$work/distro.log"
tar -tzf "\$3/multisum_1.0.0.orig.tar.gz" | grep -qx multisum-1.0.0/ && cmp -s "\$3/deb_build.sh" "$outer/packaging/deb_build.sh" &&
  : >"\$3/multisum_1.0.0-1_amd64.deb" && exit \${DISTRO_STATUS:-0}
EOF_DISTRO
chmod +x "$outer/scripts/"*
outer_build() {
  mkdir -p "$work/outer.tmp"
  (cd / && TMPDIR="$work/outer.tmp" "$bash" "$outer/packaging/deb_build.sh" "$@") >"$work/outer.out" 2>&1
  status=$?
  read -r _ _ scratch _ <"$work/distro.log"
}
outer_build "$work/made/out" -DA=1 "-DB=b c"
[ "$status" -eq 0 ] && [ -e "$work/made/out/multisum_1.0.0-1_amd64.deb" ] && [ -z "$(ls -A "$work/outer.tmp")" ] ||
  fail "with OUTDIR: status $status, $(ls "$work/made/out" 2>&1), $scratch left: $(cat "$work/outer.out")"
[ "$(cat "$work/distro.log")" = "trixie --run $scratch bash deb_build.sh --in-chroot 1.0.0 -DA=1 -DB=b c" ] ||
  fail "with OUTDIR: distro.sh ran $(cat "$work/distro.log")"
outer_build
[ "$status" -eq 0 ] && [ "$(cat "$work/distro.log")" = "trixie --run $scratch bash deb_build.sh --in-chroot 1.0.0" ] ||
  fail "without OUTDIR: status $status, distro.sh ran $(cat "$work/distro.log"): $(cat "$work/outer.out")"
DISTRO_STATUS=1 outer_build "$work/failed"
[ "$status" -ne 0 ] || fail "distro.sh failed: status 0"

[ "$failures" -eq 0 ] && echo "deb_build.sh: all checks passed"
exit $((failures > 0))
