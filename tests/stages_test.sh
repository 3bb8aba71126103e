#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# ./test.sh must run every stage of its table, in order, each where the
# table says (here, or handed to its chroot with --in-chroot), refuse a stage
# it does not know before anything runs, fail when a stage fails or this
# machine's packages change, and name the stages it ran; scripts/cross.sh,
# which the cross stage drives, must fail when a test finds a fault. The
# scripts test.sh runs are stand-ins that log their arguments (distro.sh's
# --run runs its command here, with an empty environment), as are cmake,
# ctest and python3; apt-get, apt, dpkg and mmdebstrap refuse to run.
# Usage: stages_test.sh SOURCE-DIR
set -uo pipefail

source_dir=$(cd "$1" && pwd)
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/clone stubs=$work/stubs log=$work/calls
mkdir -p "$tree/scripts" "$tree/packaging" "$tree/tests" "$stubs"
cp "$source_dir/test.sh" "$tree/"
cp "$source_dir/scripts/cross.sh" "$tree/scripts/"
echo "a file to digest" >"$tree/README.md"

# stub FILE [COMMANDS]: a stand-in that logs "NAME ARGUMENTS", fails (status
# $FAIL_STATUS, default 1) when that line matches the pattern $FAIL, and then
# runs COMMANDS.
stub() {
  # shellcheck disable=SC2016 # the stand-in expands these
  printf '#!/bin/sh\nline="%s $*"\necho "$line" >>"%s"\n' "${1##*/}" "$log" >"$1"
  printf 'case "$line" in ${FAIL:-"-"}) exit ${FAIL_STATUS:-1} ;; esac\n%s\n' "${2:-}" >>"$1"
  chmod +x "$1"
}
for script in scripts/deps.sh scripts/host_packages.sh scripts/package_check.sh scripts/release_check.sh \
  scripts/fuzz.sh scripts/analyze.sh packaging/deb_build.sh tests/large_file_check.sh; do
  stub "$tree/$script"
done
stub "$tree/build.sh" '[ -z "${WRONG_DIGEST:-}" ] || exec echo 0000; exec sha256sum "$@"'
# shellcheck disable=SC2016 # the stand-in expands these
# A chroot's test.sh that hands a stage on again fails, and recurses no further.
stub "$tree/scripts/distro.sh" '[ "$2" != --prepare ] || exec echo "prepared $1"
[ "$2" = --run ] || exit 0; [ -z "${IN_CHROOT:-}" ] || exit 1; cd "$3" && shift 3 &&
  exec env -i PATH="$PATH" IN_CHROOT=yes FAIL="${FAIL:-}" FAIL_STATUS="${FAIL_STATUS:-}" "$@"'
# cmake --install puts a file in the prefix, which the uninstall removes
# unless UNINSTALL_LEAVES is set.
# shellcheck disable=SC2016 # the stand-in expands these
stub "$stubs/cmake" 'case $1 in
--install) mkdir -p "$4/bin" && : >"$4/bin/multisum" ;;
-P) [ -n "${UNINSTALL_LEAVES:-}" ] || rm "${2%/lib/multisum/uninstall.cmake}/bin/multisum" ;;
esac'
for tool in ctest python3; do stub "$stubs/$tool"; done
printf '#!/bin/sh\necho "${UID_STUB:-0}"\n' >"$stubs/id"
# shellcheck disable=SC2016 # the stand-in expands these
printf '#!/bin/sh\necho "$0 $*" >>"%s/refused"\nexit 100\n' "$work" >"$stubs/apt-get"
for tool in apt dpkg mmdebstrap; do cp "$stubs/apt-get" "$stubs/$tool"; done
chmod +x "$stubs"/*

# shellcheck source=tests/check.sh
. "$(dirname "$0")/check.sh"
# run NAME [VAR=VALUE...] -- ARGS...: ./test.sh ARGS with the stand-ins; its
# status in $status, its output in $work/NAME.out.
run() {
  local name=$1
  local -a envs=()
  shift
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  rm -f "$log"
  touch "$log"
  env PATH="$stubs:$PATH" "${envs[@]}" "$bash" "$tree/test.sh" "$@" >"$work/$name.out" 2>&1
  status=$?
}

# The table: a name, where it runs (here or a chroot), the chroots it uses,
# and what it checks; the same stages as docs/testing.md, in its order.
table=$("$bash" "$tree/test.sh" --list) || fail "--list: status $?"
names=$(awk '{ print $1 }' <<<"$table")
list=$(paste -sd' ' <<<"$names")
awk '$2 !~ /^(host|(bookworm|trixie|sid)(-tools)?)$/ || $3 !~ /^(-|[a-z,-]+)$/ || NF < 6' <<<"$table" |
  grep . && fail "--list: a line without where it runs, its chroots or what it checks"
# shellcheck disable=SC2016 # backquotes of Markdown
documented=$(sed -n '/^| stage |/,/^$/p' "$source_dir/docs/testing.md" | sed -n 's/^| `\([a-z]*\)` |.*/\1/p')
[ "$names" = "$documented" ] || fail "--list names '$list', docs/testing.md '$(paste -sd' ' <<<"$documented")'"

# A name that is only a prefix of a stage's runs nothing.
run prefix -- qu
[ "$status" -eq 1 ] && grep -q "no stage 'qu'" "$work/prefix.out" && [ ! -s "$log" ] ||
  fail "./test.sh qu: status $status, ran: $(cat "$work/prefix.out" "$log")"

# Not as root: only a stage without chroots runs.
run user UID_STUB=1000 -- order quick
[ "$status" -eq 1 ] && grep -q "need root: sudo .*test.sh order quick" "$work/user.out" && [ ! -s "$log" ] ||
  fail "./test.sh quick not as root: status $status, ran: $(cat "$work/user.out" "$log")"
run user UID_STUB=1000 -- order
[ "$status" -eq 0 ] && ! grep -q 'background' "$work/user.out" ||
  fail "./test.sh order not as root: status $status: $(cat "$work/user.out")"

# No stage named: every stage, in order, each where the table says; the
# chroots prepared; the packages checked after each.
run all MULTISUM_FUZZ_SECONDS=3 --
[ "$status" -eq 0 ] || fail "./test.sh: status $status: $(cat "$work/all.out")"
[ "$(sed -n 's/^== stage //p' "$work/all.out")" = "$names" ] ||
  fail "./test.sh: not every stage in order: $(grep '^== stage' "$work/all.out")"
tail -n 1 "$work/all.out" | grep -qx "test.sh: every stage passed ($list), in .*" ||
  fail "./test.sh: no summary of every stage at the end: $(tail -n 3 "$work/all.out")"
# It installs what it needs, then records the packages; the chroots'
# preparation is said once, and its scratch folder goes.
[ "$(sed -n '1p;2s/ .*//p' "$log")" = "deps.sh host
host_packages.sh" ] && grep -q '^host_packages.sh record ' "$log" || fail "./test.sh: not deps.sh host, then the record: $(head -n 2 "$log")"
[ "$(grep -c '^prepared sid$' "$work/all.out")" -eq 1 ] && grep -q 'made or updated in the background' "$work/all.out" ||
  fail "./test.sh: the chroots' preparation not said once: $(grep -e prepared -e background "$work/all.out")"
scratch=$(sed -n 's/^host_packages.sh record \(.*\)\/host-packages$/\1/p' "$log")
[ -n "$scratch" ] && [ ! -e "$scratch" ] || fail "./test.sh: its scratch folder '$scratch' stays"
while read -r stage where _; do
  handed="distro.sh $where --run $tree env MULTISUM_FUZZ_SECONDS=3 ./test.sh --in-chroot $stage"
  if [ "$where" = host ]; then
    ! grep -q -- "--in-chroot $stage\$" "$log" || fail "$stage: handed to a chroot: $(grep -- --in-chroot "$log")"
  else
    grep -qxF -- "$handed" "$log" || fail "$stage: not run as '$handed': $(grep -- --in-chroot "$log")"
  fi
done <<<"$table"
for chroot in trixie-tools trixie bookworm sid; do
  grep -qx "distro.sh $chroot --prepare" "$log" || fail "the chroot $chroot not prepared: $(grep prepare "$log")"
done
grep -qx 'distro.sh bookworm --test' "$log" && grep -qx 'distro.sh sid --test' "$log" ||
  fail "distros: not Debian 12 and unstable: $(grep -- --test "$log")"
grep -qx 'fuzz.sh 3' "$log" || fail "fuzz: MULTISUM_FUZZ_SECONDS not handed to the chroot: $(grep fuzz "$log")"
[ "$(grep -c '^host_packages.sh check' "$log")" -eq "$(wc -l <<<"$names")" ] ||
  fail "the packages not checked after each stage: $(grep host_packages "$log")"
for arch in i386 armhf arm64; do
  grep -q "^cmake -S . -B build-$arch .*-DMULTISUM_CROSS_ARCH=$arch " "$log" ||
    fail "cross: no build for $arch: $(grep build- "$log")"
done

# What each stage runs, with the options its suite relies on.
while IFS='|' read -r stage call; do
  grep -qx -- "$call" "$log" || fail "$stage: no call '$call'"
done <<'EOF_CALLS'
order|build.sh sha256sum README.md
quick|cmake -S . -B build-test -G Ninja -DMULTISUM_BUILD_TESTS=ON -DMULTISUM_BUILD_BENCH=ON -DMULTISUM_FUZZ=OFF -UMULTISUM_COMMAND_DIR -DCMAKE_BUILD_TYPE=Release -DMULTISUM_SANITIZE=OFF -UMULTISUM_LINK
quick|cmake --build build-test -j[0-9]*
quick|ctest --test-dir build-test -j[0-9]* --output-on-failure --timeout 600
sanitize|cmake -S . -B build-sanitize -G Ninja .* -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMULTISUM_SANITIZE=ON
sanitize|ctest --test-dir build-sanitize -LE scripts -j[0-9]* --output-on-failure --timeout 600
libcxx|cmake -S . -B build-libcxx -G Ninja .* -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++
libcxx|ctest --test-dir build-libcxx -L product -j[0-9]* --output-on-failure --timeout 600
package|package_check.sh *
release|release_check.sh *
debian|deb_build.sh *
fuzz|fuzz.sh 3
analyze|analyze.sh *
bench|python3 bench/compare.py --exe build-test/multisum --bench-dir build-test --quick
EOF_CALLS

# Rows: case|what fails (a pattern of the log's lines)|its status|stages|the
# run's status|a line the output must hold (grep -E).
while IFS='|' read -r name failing failing_status stages want word; do
  # shellcheck disable=SC2086 # the stages are words
  run "$name" FAIL="$failing" FAIL_STATUS="$failing_status" -- $stages
  [ "$status" -eq "$want" ] || fail "$name: status $status, not $want: $(cat "$work/$name.out")"
  grep -Eq -- "$word" "$work/$name.out" || fail "$name: no '$word' in: $(cat "$work/$name.out")"
done <<'EOF_CASES'
a test fails in the chroot|ctest --test-dir build-test *|1|quick bench|1|stage quick failed
a stage here fails|release_check.sh*|1|release distros|1|^== stage release$
the packages changed|host_packages.sh check * stage order|1|order quick|1|^== stage order$
unstable's archive fails|distro.sh sid --test|77|distros|0|SKIPPED: Debian sid
Debian 12's archive fails|distro.sh bookworm --test|77|distros|1|Debian bookworm: scripts/distro.sh bookworm --test failed
the install fails|cmake --install *|1|order|1|cmake --install build or its uninstall failed
the uninstall fails|cmake -P *|1|order|1|cmake --install build or its uninstall failed
a usage in the chroot|-|1|--in-chroot|1|usage: .*test.sh --in-chroot STAGE$
an option|-|1|--all|1|usage: .*test.sh \[--list \| STAGE\.\.\.\]$
EOF_CASES
run digest WRONG_DIGEST=yes -- order
[ "$status" -eq 1 ] && grep -q 'does not print the digest of README.md' "$work/digest.out" ||
  fail "a wrong digest: status $status: $(cat "$work/digest.out")"
run leaves UNINSTALL_LEAVES=yes -- order
[ "$status" -eq 1 ] && grep -q 'uninstall left: .*/prefix/bin/multisum' "$work/leaves.out" ||
  fail "an uninstall that leaves a file: status $status: $(cat "$work/leaves.out")"
grep -q '^== stage distros$' "$work/a stage here fails.out" && fail "a stage here fails: the run went on"
grep -q '^== stage quick$' "$work/the packages changed.out" && fail "the packages changed: the run went on"

# cross.sh: what it builds and runs here (--host), its refusals, and a test
# or the large-file check that finds a fault fails it. Rows: case|settings|
# arguments|status|a line its output must hold (grep -E)|a call it must make
# (grep -x)|a call it must not make.
while IFS='|' read -r name envs args want word call absent; do
  : >"$log"
  # shellcheck disable=SC2086 # the settings and arguments are words
  env PATH="$stubs:$PATH" $envs "$bash" "$tree/scripts/cross.sh" $args >"$work/cross.out" 2>&1
  status=$?
  [ "$status" -eq "$want" ] || fail "cross.sh $name: status $status, not $want: $(cat "$work/cross.out")"
  [ -z "$word" ] || grep -Eq -- "$word" "$work/cross.out" || fail "cross.sh $name: no '$word' in: $(cat "$work/cross.out")"
  [ -z "$call" ] || grep -qx -- "$call" "$log" || fail "cross.sh $name: no call '$call' in: $(cat "$log")"
  [ -z "$absent" ] || ! grep -q -- "$absent" "$log" || fail "cross.sh $name: '$absent' in: $(cat "$log")"
done <<EOF_CROSS
tests on 32-bit||i386 --test --host|0|^== build-i386: tests under user-mode emulation$|large_file_check.sh build-i386/multisum qemu-i386-static|
tests on 64-bit||arm64 --test --host|0|^build-arm64/multisum: built for arm64$|deps.sh cross-test arm64|large_file_check
the program alone||armhf --host|0|^build-armhf/multisum: built for armhf$|deps.sh cross armhf|ctest
a failing test|FAIL=ctest*|armhf --test --host|1|||large_file_check
a fault on a large file|FAIL=large_file_check.sh*|armhf --test --host|1||large_file_check.sh build-armhf/multisum qemu-arm-static|
no architecture||arm64el --host|2|^usage: .*cross.sh i386||cmake
tests of an archive||i386 --test --archive --host|2|^usage|
not root|UID_STUB=1000|armhf --test|1|^  sudo $tree/scripts/cross.sh armhf --test$||distro.sh
not root, what runs here|UID_STUB=1000|armhf --test|1|  $tree/scripts/cross.sh armhf --test --host$||
EOF_CROSS

[ ! -e "$work/refused" ] || fail "apt, dpkg or mmdebstrap ran: $(cat "$work/refused")"
[ "$failures" -eq 0 ] && echo "test.sh: all checks passed"
exit $((failures > 0))
