#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/distro.sh must write into a chroot only from inside it, so that a
# symbolic link of a cached chroot cannot lead a write onto this machine,
# --refresh must keep the chroot in use until a new one is complete, and
# --cross and --run must give the cross chroot and mount only where meant.
# mmdebstrap, unshare, mount, chroot and id are stand-ins here: the chroot
# mmdebstrap "makes" has absolute symbolic links into a folder standing for
# the host, nothing is mounted and nothing runs inside the chroot.
# Usage: distro_test.sh PATH-TO-distro.sh
set -uo pipefail

distro=$1
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stubs=$work/stubs
host=$work/host
cache=$work/cache
mkdir "$stubs" "$host" "$host/root" "$host/apt"
echo "the host's own" >"$host/resolv.conf"

# MMDEBSTRAP_FAIL=yes: the archive cannot be reached. Otherwise a chroot of
# generation $GENERATION whose resolv.conf, /root and apt.conf.d lead out.
cat >"$stubs/mmdebstrap" <<STUB
#!/bin/sh
for arg; do target=\$arg; done
[ "\${MMDEBSTRAP_FAIL:-}" != yes ] || { echo "E: cannot reach the archive"; exit 1; }
mkdir -p "\$target/etc/apt" "\$target/proc" "\$target/dev"
ln -s "$host/resolv.conf" "\$target/etc/resolv.conf"
ln -s "$host/root" "\$target/root"
ln -s "$host/apt" "\$target/etc/apt/apt.conf.d"
echo "\$GENERATION" >"\$target/generation"
STUB
# unshare runs its command; mount mounts nothing, but leaves the mount
# points that an overlay of the chroot would show.
printf '#!/bin/sh\nwhile [ "$1" != -- ]; do shift; done\nshift\nexec "$@"\n' >"$stubs/unshare"
printf '#!/bin/sh\necho "$*" >>"%s"\n[ "$2" != overlay ] || for arg; do target=$arg; done\n[ -z "$target" ] || mkdir -p "$target/proc" "$target/dev"\n' \
  "$work/mount.log" >"$stubs/mount"
printf '#!/bin/sh\necho 0\n' >"$stubs/id"
# chroot logs what it would run and what the host's folder behind the
# chroot's /root holds meanwhile, and the sources a build would get in the
# overlay's upper layer (the lower, the chroot, is not mounted); deps.sh's first run finds the Release file
# expired, as with a frozen mirror; DEPS_FAIL=yes: deps.sh cannot install.
# A mkdir in the chroot makes the folder; with LINK_OUT=yes, the chroot's
# first folder on the way is an absolute link that leads out, on the host.
cat >"$stubs/chroot" <<STUB
#!/bin/sh
echo "\$*" >>"$work/chroot.log"
ls -A "$host/root" >>"$work/host-root.log"
if [ "\$2" = mkdir ]; then
  if [ "\${LINK_OUT:-}" = yes ]; then
    first=\${5#/}
    ln -s "$host" "\$1/\${first%%/*}"
  fi
  exec mkdir -p "\$1\$5"
fi
case "\$*" in
*./build.sh*) (cd "\$1/../upper/src" && find . | sort) >"$work/sources.log" ;;
*" run_deps "*)
  [ "\${DEPS_FAIL:-}" != yes ] || exit 75
  if [ ! -e "$work/expired-once" ]; then
    : >"$work/expired-once"
    echo "E: Release file for http://deb.debian.org/debian/dists/trixie/InRelease is expired"
    exit 75
  fi ;;
esac
exit 0
STUB
chmod +x "$stubs"/*

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run NAME ARGS...: runs distro.sh trixie --prepare ARGS with the stand-ins,
# leaving the status in $status and the output in $work/NAME.out.
run() {
  local name=$1
  shift
  env PATH="$stubs:$PATH" MULTISUM_CHROOT_CACHE="$cache" "$bash" "$distro" trixie --prepare "$@" \
    >"$work/$name.out" 2>&1
  status=$?
}

# A new chroot whose links lead out: nothing of the host changes.
GENERATION=1 run first
[ "$status" -eq 0 ] || fail "first run: status $status: $(cat "$work/first.out")"
[ "$(cat "$host/resolv.conf")" = "the host's own" ] ||
  fail "the host's resolv.conf was written through the chroot's etc/resolv.conf"
[ ! -s "$work/host-root.log" ] ||
  fail "the deps script was written through the chroot's /root: $(sort -u "$work/host-root.log")"
[ -z "$(ls -A "$host/apt")" ] || fail "the apt setting was written through the chroot's apt.conf.d: $(ls "$host/apt")"
grep -q '50multisum-expired' "$work/chroot.log" 2>/dev/null ||
  fail "the apt setting for an expired Release file was not written in the chroot"
[ "$(cat "$cache/trixie/generation" 2>/dev/null)" = 1 ] || fail "first run: no chroot in the cache"

# --refresh with an archive out of reach, at mmdebstrap or at deps.sh: the
# chroot in use stays, with its stamp, and nothing half-made is left.
for failing in MMDEBSTRAP_FAIL DEPS_FAIL; do
  export "$failing=yes"
  GENERATION=2 run "$failing" --refresh
  unset "$failing"
  [ "$status" -eq 77 ] || fail "--refresh, $failing: status $status, not 77: $(cat "$work/$failing.out")"
  [ "$(cat "$cache/trixie/generation" 2>/dev/null)" = 1 ] ||
    fail "--refresh, $failing: the chroot in use is gone"
  [ -f "$cache/trixie.deps" ] || fail "--refresh, $failing: the chroot's stamp is gone"
  left=$(cd "$cache" && ls -d trixie.* | grep -v '^trixie\.\(deps\|lock\)$')
  [ -z "$left" ] || fail "--refresh, $failing: left $left"
done

# A --refresh that works replaces the chroot.
GENERATION=3 run refreshed --refresh
[ "$status" -eq 0 ] || fail "--refresh: status $status: $(cat "$work/refreshed.out")"
[ "$(cat "$cache/trixie/generation" 2>/dev/null)" = 3 ] || fail "--refresh did not replace the chroot"
[ "$(cat "$host/resolv.conf")" = "the host's own" ] || fail "--refresh wrote the host's resolv.conf"

# A build from an extracted release tarball, which has no .git, gets the
# tarball's own tree, without its build folders.
source_dir=$(cd "$(dirname "$distro")/.." && pwd)
tarball=$work/multisum-1.0.0
mkdir -p "$tarball/scripts" "$tarball/packaging" "$tarball/build/junk"
cp "$source_dir"/scripts/{distro,deps,source}.sh "$tarball/scripts/"
printf '%s 1700000000\n' 0123456789abcdef0123456789abcdef01234567 >"$tarball/packaging/commit"
env PATH="$stubs:$PATH" MULTISUM_CHROOT_CACHE="$cache" "$bash" "$tarball/scripts/distro.sh" trixie \
  >"$work/tarball.out" 2>&1
status=$?
[ "$status" -eq 0 ] || fail "a build from a release tarball: status $status: $(cat "$work/tarball.out")"
grep -qx './scripts/distro.sh' "$work/sources.log" 2>/dev/null ||
  fail "a build from a release tarball lacks the sources: $(cat "$work/sources.log" 2>/dev/null)"
! grep -q '^\./build' "$work/sources.log" 2>/dev/null || fail "a build from a release tarball got its build folders"

# --cross: a chroot of its own, with the cross packages of each target.
rm -f "$work/chroot.log"
GENERATION=4 run cross --cross
[ "$status" -eq 0 ] || fail "--cross: status $status: $(cat "$work/cross.out")"
[ "$(cat "$cache/trixie-cross/generation" 2>/dev/null)" = 4 ] || fail "--cross: no chroot trixie-cross"
[ "$(cat "$cache/trixie/generation" 2>/dev/null)" = 3 ] || fail "--cross changed the chroot trixie"
grep -q 'cross-test i386 cross-test armhf cross-test arm64' "$work/chroot.log" ||
  fail "--cross: deps.sh did not install the three targets: $(cat "$work/chroot.log")"

# --run DIR COMMAND: DIR mounted at its own path in the overlay, COMMAND run
# there; a DIR that leads through a link of the chroot is not mounted.
run_dir=$work/clone/sub
mkdir -p "$run_dir"
for link_out in no yes; do
  rm -f "$work/chroot.log" "$work/mount.log"
  LINK_OUT=$link_out env PATH="$stubs:$PATH" MULTISUM_CHROOT_CACHE="$cache" "$bash" "$distro" trixie \
    --cross --run "$run_dir" echo 'two words' >"$work/run.out" 2>&1
  status=$?
  if [ $link_out = no ]; then
    [ "$status" -eq 0 ] || fail "--run: status $status: $(cat "$work/run.out")"
    grep -q -- "--bind -- $run_dir .*/root$run_dir\$" "$work/mount.log" ||
      fail "--run: $run_dir not mounted at its path: $(cat "$work/mount.log")"
    grep -q "$run_dir echo two words\$" "$work/chroot.log" ||
      fail "--run: the command did not run in $run_dir: $(cat "$work/chroot.log")"
  else
    [ "$status" -ne 0 ] || fail "--run through a link: status 0"
    ! grep -q -- --bind "$work/mount.log" || fail "--run through a link: mounted: $(cat "$work/mount.log")"
    grep -q 'symbolic link' "$work/run.out" || fail "--run through a link: no message: $(cat "$work/run.out")"
  fi
done

[ "$failures" -eq 0 ] && echo "distro.sh: all checks passed"
exit $((failures > 0))
