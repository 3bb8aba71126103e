#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/distro.sh must make its chroot from scripts/deps.list and make it
# again only when that list changes, change the cache only with a chroot
# that is whole, mount only inside its namespace, write into a chroot only
# from inside it, and refuse what makes no sense; scripts/cross.sh must hand
# itself to the tools chroot with --host. mmdebstrap, unshare, mount, chroot,
# id, dpkg and dpkg-query are stand-ins, and apt-get and apt refuse to run:
# the chroot mmdebstrap "makes" has absolute symbolic links into a folder
# standing for the host, nothing is mounted and nothing runs inside the chroot.
# Usage: distro_test.sh PATH-TO-distro.sh
set -uo pipefail

source_dir=$(cd "$(dirname "$1")/.." && pwd)
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stubs=$work/stubs host=$work/host cache=$work/cache tree=$work/multisum-1.0.0
mkdir -p "$stubs" "$host/tmp" "$tree/scripts" "$tree/packaging"
echo "the host's own" >"$host/resolv.conf"
# A release tarball's tree: sources without git, and its build folder.
cp "$source_dir"/scripts/{distro.sh,deps.sh,deps.list,source.sh} "$tree/scripts/"
printf '%s 1700000000\n' 0123456789abcdef0123456789abcdef01234567 >"$tree/packaging/commit"
mkdir -p "$tree/build/junk"
distro=$tree/scripts/distro.sh

# mmdebstrap logs its arguments and whether it ran in the namespace; with
# MMDEBSTRAP_FAIL it fails after writing half a chroot ("expired": with an
# expired Release file, unless apt is told to take it).
cat >"$stubs/mmdebstrap" <<STUB
#!/bin/sh
echo "\${IN_NAMESPACE:-no} \$*" >>"$work/mmdebstrap.log"
for arg; do case \$arg in */root) target=\$arg ;; esac; done
[ ! -e "\$target" ] || { echo "E: \$target exists"; exit 1; }
mkdir -p "\$target/etc" "\$target/proc" "\$target/dev"
case \${MMDEBSTRAP_FAIL:-}:\$* in
yes:*) echo "E: cannot reach the archive"; exit 1 ;;
expired:*Check-Valid-Until*) ;;
expired:*) echo "E: Release file for http://deb.debian.org/debian/dists/sid/InRelease is expired"; exit 1 ;;
esac
ln -s "$host/resolv.conf" "\$target/etc/resolv.conf"
ln -s "$host/tmp" "\$target/tmp"
echo "\$GENERATION" >"\$target/generation"
STUB
printf '#!/bin/sh\nwhile [ "$1" != -- ]; do shift; done\nshift\nIN_NAMESPACE=yes exec "$@"\n' >"$stubs/unshare"
# mount logs; an overlay shows the mount points the chroot has.
# Each mount point must be a folder; with PROC_LINK=yes the chroot's /proc
# is a symbolic link.
cat >"$stubs/mount" <<STUB
#!/bin/sh
echo "\${IN_NAMESPACE:-no} \$*" >>"$work/mount.log"
for arg; do target=\$arg; done
[ -d "\$target" ] || { echo "mount: \$target: no such folder"; exit 32; }
case \$* in *lowerdir=*) ;; *) exit 0 ;; esac
mkdir -p "\$target/dev"
if [ -n "\${PROC_LINK:-}" ]; then ln -s /proc "\$target/proc"; else mkdir -p "\$target/proc"; fi
STUB
# chroot logs what it would run; its mkdir makes the folder, and with
# LINK_OUT=yes the chroot's first folder on the way is a link that leads out.
cat >"$stubs/chroot" <<STUB
#!/bin/sh
echo "\$*" >>"$work/chroot.log"
[ "\$2" = mkdir ] || exit 0
if [ "\${LINK_OUT:-}" = yes ]; then first=\${5#/}; ln -s "$host" "\$1/\${first%%/*}"; fi
exec mkdir -p "\$1\$5"
STUB
printf '#!/bin/sh\necho "${ID_STUB:-0}"\n' >"$stubs/id"
printf '#!/bin/sh\n[ -n "${NO_MMDEBSTRAP:-}" ] || echo "ii  mmdebstrap all"\n' >"$stubs/dpkg-query"
printf '#!/bin/sh\necho amd64\n' >"$stubs/dpkg"
printf '#!/bin/sh\necho "$0 $*" >>"%s/apt.log"\nexit 100\n' "$work" | tee "$stubs/apt" >"$stubs/apt-get"
chmod +x "$stubs"/*

# shellcheck source=tests/check.sh
. "$(dirname "$0")/check.sh"
# run NAME ARGS...: distro.sh ARGS with the stand-ins; the status in $status,
# the output in $work/NAME.out.
run() {
  local name=$1
  shift
  rm -f "$work/mmdebstrap.log" "$work/mount.log" "$work/chroot.log"
  env PATH="$stubs:$PATH" MULTISUM_CHROOT_CACHE="$cache" "$bash" "$distro" "$@" >"$work/$name.out" 2>&1
  status=$?
}
generation() { cat "$cache/$1/root/generation" 2>/dev/null; }
# What is left in the cache besides the chroot in use, its link and its lock.
leftovers() {
  local file
  for file in "$cache/$1".*; do
    [ ! -e "$file" ] || [ "${file##*/}" = "$1.lock" ] || [ "${file##*/}" = "$(readlink "$cache/$1")" ] || echo "${file##*/}"
  done
}

while IFS='|' read -r args; do
  # shellcheck disable=SC2086 # the arguments are words
  run usage $args
  [ "$status" -eq 2 ] && grep -q '^usage: ' "$work/usage.out" ||
    fail "$args: status $status, not 2 (usage): $(cat "$work/usage.out")"
done <<'EOF_USAGE'
trixie-tools --test
trixie-tools
trixie --test --prepare
trixie --run
buster --prepare
trixie-backports --prepare
trixie --cross --prepare
EOF_USAGE
ID_STUB=1000 run user trixie --prepare
[ "$status" -eq 1 ] && grep -qx "  sudo $distro trixie --prepare" "$work/user.out" && [ ! -e "$work/mmdebstrap.log" ] ||
  fail "not root: status $status: $(cat "$work/user.out")"
# Without mmdebstrap it asks deps.sh for it (whose apt-get refuses here).
NO_MMDEBSTRAP=yes run bare trixie --prepare
[ "$status" -ne 0 ] && grep -q '^  mmdebstrap  *distro$' "$work/bare.out" && [ -s "$work/apt.log" ] ||
  fail "mmdebstrap missing: status $status: $(cat "$work/bare.out")"
rm "$work/apt.log"

# A first chroot: the list's packages for a chroot of the release, made in
# the namespace; a second run with the same list makes none.
GENERATION=1 run first trixie --prepare
[ "$status" -eq 0 ] || fail "first run: status $status: $(cat "$work/first.out")"
[ "$(generation trixie)" = 1 ] || fail "first run: no chroot trixie in the cache"
grep -q "^yes .*--include=.*libgtest-dev.*zlib1g-dev" "$work/mmdebstrap.log" && ! grep -q -- --architectures "$work/mmdebstrap.log" ||
  fail "first run: not the list's packages, or out of the namespace: $(cat "$work/mmdebstrap.log")"
GENERATION=2 run again trixie --prepare
[ "$(generation trixie)" = 1 ] && [ ! -e "$work/mmdebstrap.log" ] || fail "the same list, yet a new chroot"
echo 'chroot multisum-new-package' >>"$tree/scripts/deps.list"
GENERATION=3 run changed trixie --prepare
[ "$(generation trixie)" = 3 ] && grep -q -- '--include=.*multisum-new-package' "$work/mmdebstrap.log" ||
  fail "the list changed, yet no new chroot with it: $(cat "$work/changed.out")"
[ -z "$(leftovers trixie)" ] || fail "the list changed: the old chroot stays: $(leftovers trixie)"

# One run at a time: a run waits for the one that holds the lock.
rm -f "$work/held" "$work/released"
flock "$cache/trixie.lock" sh -c ": >'$work/held'; sleep 1; : >'$work/released'" &
for _ in $(seq 600); do [ ! -e "$work/held" ] || break; sleep 0.1; done
run waiting trixie --prepare
[ -e "$work/held" ] && [ -e "$work/released" ] || fail "a run did not wait for the lock: $(cat "$work/waiting.out")"
wait

# A refresh that fails halfway, or is killed, leaves the chroot in use as it
# was; what a killed run left goes at the next run.
MMDEBSTRAP_FAIL=yes GENERATION=4 run failing trixie --prepare --refresh
[ "$status" -eq 77 ] && [ "$(wc -l <"$work/mmdebstrap.log")" -eq 1 ] && grep -q 'E: cannot reach the archive' "$work/failing.out" &&
  grep -q 'SKIPPED' "$work/failing.out" || fail "a refresh that fails: status $status, not 77 after one try: $(cat "$work/failing.out")"
[ "$(generation trixie)" = 3 ] && [ -z "$(leftovers trixie)" ] ||
  fail "a refresh that fails: chroot $(generation trixie), left: $(leftovers trixie)"
mkdir -p "$cache/trixie.d-killed/root" "$cache/trixie.r-killed/upper"
GENERATION=5 run refreshed trixie --refresh --prepare
[ "$(generation trixie)" = 5 ] && [ -z "$(leftovers trixie)" ] ||
  fail "a refresh: chroot $(generation trixie), left: $(leftovers trixie)"
MMDEBSTRAP_FAIL=expired GENERATION=1 run expired sid --prepare
[ "$status" -eq 0 ] && [ "$(generation sid)" = 1 ] && grep -q "^yes .*Check-Valid-Until \"false\"" "$work/mmdebstrap.log" ||
  fail "an expired Release file: status $status: $(cat "$work/expired.out")"
MULTISUM_DEBIAN_MIRROR=http://mirror.example/debian GENERATION=2 run mirror sid --prepare
[ "$(generation sid)" = 2 ] && grep -q " sid [^ ]*/root http://mirror.example/debian$" "$work/mmdebstrap.log" ||
  fail "another mirror, yet no new chroot from it: $(cat "$work/mirror.out" "$work/mmdebstrap.log")"

# --run DIR COMMAND: every mount in the namespace, DIR at its own path,
# COMMAND run there; a DIR that leads through a link of the chroot is not
# mounted; the host's files behind the chroot's links stay as they were.
for link_out in no yes; do
  rm -rf "$work/clone"
  mkdir -p "$work/clone/sub"
  LINK_OUT=$link_out run run trixie --run "$work/clone/sub" echo 'two words'
  if [ "$link_out" = no ]; then
    [ "$status" -eq 0 ] || fail "--run: status $status: $(cat "$work/run.out")"
    grep -q -- "--bind -- $work/clone/sub .*/root$work/clone/sub\$" "$work/mount.log" ||
      fail "--run: the folder not mounted at its path: $(cat "$work/mount.log")"
    ! grep -qv '^yes ' "$work/mount.log" || fail "--run: mounted out of the namespace: $(cat "$work/mount.log")"
    grep -Eq -- "-C $work/clone/sub .* PATH=[^ ]*( SOURCE_DATE_EPOCH=[0-9]*)? echo two words\$" "$work/chroot.log" && [ "$(wc -l <"$work/chroot.log")" -eq 2 ] ||
      fail "--run: the command not run in the folder, or not alone: $(cat "$work/chroot.log")"
    grep -q -- "-t proc proc .*/proc\$" "$work/mount.log" && grep -q -- "--rbind /dev .*/dev\$" "$work/mount.log" ||
      fail "--run: no /proc or /dev: $(cat "$work/mount.log")"
    run one trixie --run "$work/clone/sub" true
    [ "$status" -eq 0 ] || fail "--run DIR true: status $status: $(cat "$work/one.out")"
    PROC_LINK=yes run proc trixie --run "$work/clone/sub" true
    [ "$status" -eq 1 ] && grep -q '/proc is not a folder of the chroot' "$work/proc.out" && ! grep -q -- '-t proc' "$work/mount.log" ||
      fail "--run, /proc a link: status $status: $(cat "$work/proc.out")"
  else
    [ "$status" -ne 0 ] && grep -q 'symbolic link' "$work/run.out" && ! grep -q -- --bind "$work/mount.log" ||
      fail "--run through a link: status $status: $(cat "$work/run.out" "$work/mount.log")"
  fi
done
[ "$(cat "$host/resolv.conf")" = "the host's own" ] || fail "the host's resolv.conf was written through the chroot's"
[ -z "$(ls -A "$host/tmp")" ] || fail "written through the chroot's /tmp: $(ls -A "$host/tmp")"
[ -z "$(leftovers trixie)" ] || fail "--run left: $(leftovers trixie)"

# A build from the tarball gets its tree, not its build folder, and its
# program is copied out, unless it is a symbolic link (to a host file); a
# tools chroot is one of its own with each target's packages and architecture.
# The folder a build runs in follows env's -C.
# The build's job runs, in that folder, with stand-ins for ./build.sh
# (WRONG_DIGEST=yes: a wrong one; BUILD_LINK=yes: its program a link to a
# host file), the compiler, pkg-config, cmake and ctest, which log to
# job.log and fail when the line matches the pattern $JOB_FAIL.
cat >"$stubs/chroot.build" <<STUB
#!/bin/sh
echo "\$*" >>"$work/chroot.log"
while [ "\$1" != -C ]; do shift; done
dir=\$2
shift 2
while [ "\${1%%=*}" != "\$1" ]; do shift; done
case "\$*" in *./build.sh*) (cd "\$dir" && find . | sort) >"$work/sources" ;; *) exit 0 ;; esac
cd "\$dir" && PATH="$work/job:\$PATH" exec "\$@"
STUB
mkdir "$work/job"
for tool in c++ pkg-config cmake ctest; do
  printf '#!/bin/sh\necho "%s $*" >>"%s/job.log"\ncase "%s $*" in ${JOB_FAIL:-"-"}) exit 1 ;; esac\n' "$tool" "$work" "$tool" >"$work/job/$tool"
done
cat >"$tree/build.sh" <<STUB
#!/bin/sh
mkdir -p build
if [ -n "\${BUILD_LINK:-}" ]; then ln -s "$host/resolv.conf" build/multisum; else echo built >build/multisum; fi
[ -z "\${WRONG_DIGEST:-}" ] || exec echo 0000
exec sha256sum "\$@"
STUB
chmod +x "$work/job"/* "$tree/build.sh"
echo "a file to digest" >"$tree/README.md"
mv "$stubs/chroot" "$stubs/chroot.mkdir"
printf '#!/bin/sh\n[ "$2" = mkdir ] && exec "$0.mkdir" "$@"\nexec "$0.build" "$@"\n' >"$stubs/chroot"
chmod +x "$stubs"/chroot*
run tarball trixie
[ "$status" -eq 0 ] && grep -qx './scripts/distro.sh' "$work/sources" && ! grep -q '^\./build/' "$work/sources" ||
  fail "a build from the tarball: status $status, sources: $(cat "$work/sources" "$work/tarball.out")"
[ "$(cat "$tree/build-trixie/multisum" 2>&1)" = built ] && grep -qx 'build-trixie/multisum: built on Debian trixie' "$work/tarball.out" ||
  fail "the program not copied out: $(cat "$work/tarball.out")"
! grep -qs '^cmake -S' "$work/job.log" || fail "a build without --test ran cmake: $(cat "$work/job.log")"
rm -r "$tree/build-trixie"
BUILD_LINK=yes run linked trixie
[ ! -e "$tree/build-trixie/multisum" ] || fail "a symbolic link copied out as the program: $(cat "$work/linked.out")"
# --test: the suite static in build/ and shared in build-shared/; a wrong
# digest, a build or a test that fails fails the run.
rm -f "$work/job.log"
run suite trixie --test
[ "$status" -eq 0 ] && grep -q '^== trixie: the test suite, shared$' "$work/suite.out" ||
  fail "--test: status $status: $(cat "$work/suite.out")"
for link in static:build shared:build-shared; do
  grep -q "^cmake -S . -B ${link#*:} -G Ninja .*-DMULTISUM_LINK=${link%:*} -DMULTISUM_BUILD_TESTS=ON -DMULTISUM_BUILD_BENCH=OFF\$" "$work/job.log" &&
    grep -q "^ctest --test-dir ${link#*:} " "$work/job.log" || fail "--test: no ${link%:*} suite in ${link#*:}: $(cat "$work/job.log")"
done
while IFS='|' read -r name setting; do
  env "$setting" PATH="$stubs:$PATH" MULTISUM_CHROOT_CACHE="$cache" "$bash" "$distro" trixie --test >"$work/job.out" 2>&1
  status=$?
  [ "$status" -eq 1 ] && grep -q 'FAILED' "$work/job.out" || fail "--test, $name: status $status: $(cat "$work/job.out")"
done <<'EOF_JOB'
a wrong digest|WRONG_DIGEST=yes
a failed build|JOB_FAIL=cmake --build build-shared *
a failed test|JOB_FAIL=ctest --test-dir build *
EOF_JOB
GENERATION=1 run tools trixie-tools --prepare
[ "$(generation trixie-tools)" = 1 ] && [ "$(generation trixie)" = 5 ] ||
  fail "trixie-tools: not a chroot of its own: $(cat "$work/tools.out")"
grep -q -- "--include=.*clang-tidy.*crossbuild-essential-armhf.*libssl-dev:arm64" "$work/mmdebstrap.log" &&
  grep -q -- "--architectures=amd64,i386,armhf,arm64" "$work/mmdebstrap.log" ||
  fail "trixie-tools: not the tools and each target's packages and architecture: $(cat "$work/mmdebstrap.log")"

# cross.sh as root hands itself, with --host, to the tools chroot.
cp "$source_dir/scripts/cross.sh" "$tree/scripts/"
printf '#!/bin/sh\necho "$*" >"%s/handed"\n' "$work" >"$tree/scripts/distro.sh"
env PATH="$stubs:$PATH" "$bash" "$tree/scripts/cross.sh" armhf --test -DX=1 >"$work/cross.sh.out" 2>&1
grep -qx "trixie-tools --run $tree scripts/cross.sh armhf --test -DX=1 --host" "$work/handed" ||
  fail "cross.sh: handed over as: $(cat "$work/handed" "$work/cross.sh.out")"
[ ! -e "$work/apt.log" ] || fail "apt ran: $(cat "$work/apt.log")"

[ "$failures" -eq 0 ] && echo "distro.sh: all checks passed"
exit $((failures > 0))
