#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Follows the README's order in this very clone first (./build.sh, then
# cmake --install to a scratch prefix and the uninstall target), then builds
# multisum and runs every test: once in the release build, in that same
# build/, once more with AddressSanitizer and UndefinedBehaviorSanitizer,
# then in cross builds for i386, armhf and arm64 under user-mode emulation,
# and in chroots of Debian 13 (trixie) and unstable (sid), statically and
# dynamically linked; checks the install rules and the packages, fuzzes each
# libFuzzer target briefly, runs the static analysis and a quick benchmark.
# It installs on this machine only what it needs here (scripts/deps.sh test
# and distro): the cross builds have a chroot of their own, and a check fails
# the run if this machine's packages or dpkg's architectures change after.
set -euo pipefail
cd "$(dirname "$0")"

scripts/deps.sh test
scripts/deps.sh distro
jobs=$(nproc)

run_suite() {  # run_suite BUILD_DIR CMAKE_ARGS...
  local dir=$1
  shift
  echo "== $dir"
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
  ctest --test-dir "$dir" -j"$jobs" --output-on-failure --timeout 600
}

fail() {
  echo "test.sh: $*" >&2
  exit 1
}
scratch=$(mktemp -d /tmp/multisum-order-XXXXXX)
# A run that fails early still lets the chroots' preparation finish (it
# holds their locks and half-made files), then cleans up.
trap 'wait; rm -rf "$scratch"' EXIT

# From here on, nothing may change this machine's packages.
scripts/host_packages.sh record "$scratch/host-packages"

# The chroots are made (or brought up to date) in the background from the
# start: that is mostly downloading, which the builds here need not wait
# for. First the one of the cross builds (this machine's own release, with
# the cross toolchains), which is needed first; scripts/cross.sh waits for
# it. Then those of the other Debian releases.
host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
distros=(trixie sid)
(
  scripts/distro.sh "$host_release" --cross --prepare || :
  for release in "${distros[@]}"; do scripts/distro.sh "$release" --prepare || :; done
) >"$scratch/distro-prepare.log" 2>&1 &
prepare_pid=$!

echo "== build.sh, cmake --install, uninstall"
[ "$(./build.sh sha256sum README.md)" = "$(sha256sum README.md)" ] ||
  fail "./build.sh sha256sum README.md does not print the digest of README.md"
# The README's order: install into a scratch prefix, then the uninstall
# script installed beside the record, which must leave nothing there.
cmake --install build --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 &&
  cmake -P "$scratch/prefix/lib/multisum/uninstall.cmake" >>"$scratch/install.log" 2>&1 ||
  { cat "$scratch/install.log" >&2; fail "cmake --install build or its uninstall failed"; }
[ -z "$(find "$scratch/prefix" ! -type d)" ] || fail "uninstall left: $(find "$scratch/prefix" ! -type d)"

# Each suite states every option it relies on, whatever build/ was set to
# before (./build.sh leaves the tests and benchmark helpers out); -U gives an
# option back its default for this platform.
suite_options=(-DMULTISUM_BUILD_TESTS=ON -DMULTISUM_BUILD_BENCH=ON -DMULTISUM_FUZZ=OFF
  -UMULTISUM_COMMAND_DIR)
run_suite build -DCMAKE_BUILD_TYPE=Release "${suite_options[@]}" -DMULTISUM_SANITIZE=OFF \
  -UMULTISUM_LINK
run_suite build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo "${suite_options[@]}" \
  -DMULTISUM_SANITIZE=ON
# The standard library of FreeBSD and macOS: clang with libc++.
run_suite build-libcxx -DCMAKE_BUILD_TYPE=Release "${suite_options[@]}" -DMULTISUM_SANITIZE=OFF \
  -UMULTISUM_LINK -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_CXX_FLAGS=-stdlib=libc++
scripts/package_check.sh
# The targets the program claims besides x86-64, and on the 32-bit ones a
# file past 2 GiB, end to end, in the cross chroot.
for arch in i386 armhf arm64; do
  scripts/cross.sh "$arch" --test
done
scripts/release_check.sh
scripts/host_packages.sh check "$scratch/host-packages" "the cross builds and the release check"

# The program on the Debian releases after this machine's: trixie must pass;
# sid may be skipped when its archive cannot give the packages (said so at
# the end), never when it fails to build or its tests fail.
wait "$prepare_pid" || :
cat "$scratch/distro-prepare.log"
skipped=()
for release in "${distros[@]}"; do
  status=0
  started=$SECONDS
  scripts/distro.sh "$release" --test || status=$?
  echo "== Debian $release: status $status after $((SECONDS - started)) s"
  if [ $status -eq 77 ] && [ "$release" = sid ]; then
    skipped+=("Debian $release: its archive could not give the packages (see above)")
  elif [ $status -ne 0 ]; then
    fail "Debian $release: scripts/distro.sh $release --test failed"
  fi
done
# A distributor's .deb of the source tarball: dh, as nobody, offline, in trixie.
packaging/deb_build.sh
scripts/fuzz.sh "${MULTISUM_FUZZ_SECONDS:-20}"
scripts/analyze.sh
# Proves the benchmark still runs; figures from such small inputs mean little.
python3 bench/compare.py --exe build/multisum --bench-dir build --quick
scripts/host_packages.sh check "$scratch/host-packages" "./test.sh"
for note in "${skipped[@]}"; do
  echo "test.sh: SKIPPED: $note"
done
took="$((SECONDS / 60)) min $((SECONDS % 60)) s"
if [ ${#skipped[@]} -eq 0 ]; then
  echo "test.sh: every step passed, in $took"
else
  echo "test.sh: every step passed but the ${#skipped[@]} skipped above, in $took"
fi
