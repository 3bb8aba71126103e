#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every test and check of multisum, in named stages: ./test.sh runs them all
# in the order below (CI does: .ci/run), ./test.sh STAGE... those alone,
# ./test.sh --list names them. It installs on this machine only what it
# needs here (scripts/deps.sh test and distro): the cross builds have a
# chroot of their own, and the run fails if this machine's packages or
# dpkg's architectures change after that.
set -euo pipefail
cd "$(dirname "$0")"

# The stages, in the order they run: a name (the function stage_NAME) and
# what it checks.
stages="\
order     the README's order: ./build.sh, cmake --install into a scratch prefix, the uninstall
quick     build/: the release build and every ctest test
sanitize  build-sanitize/: the program's tests under AddressSanitizer and UndefinedBehaviorSanitizer
libcxx    build-libcxx/: the program's tests built with clang and libc++, as on FreeBSD and macOS
package   scripts/package_check.sh: the install rules in a plain and in a cross build
cross     the tests for i386, armhf and arm64 under emulation, and large files on 32-bit
release   scripts/release_check.sh: two releases byte for byte, lintian, dpkg -i and --purge
distros   every test on Debian 13 (must pass) and unstable (skipped if its archive fails)
debian    packaging/deb_build.sh: a distributor's .deb of the source tarball, in Debian 13
fuzz      each libFuzzer target for MULTISUM_FUZZ_SECONDS (default 20) seconds
analyze   clang-tidy, cppcheck and include-what-you-use
bench     a quick run of the benchmark, which proves it still runs"
names=$(cut -d' ' -f1 <<<"$stages")

fail() {
  echo "test.sh: $*" >&2
  exit 1
}
case ${1:-} in
--list)
  echo "$stages"
  exit 0
  ;;
-*) fail "usage: $0 [--list | STAGE...]" ;;
esac
selected=("$@")
[ $# -gt 0 ] || mapfile -t selected <<<"$names"
for stage in "${selected[@]}"; do
  grep -qx -- "$stage" <<<"$names" || fail "no stage '$stage' (./test.sh --list names them)"
done
wanted() { [[ " ${selected[*]} " == *" $1 "* ]]; }

jobs=$(nproc)
# configure DIR CMAKE_ARGS...: a suite's build states every option it relies
# on, whatever DIR was set to before (./build.sh leaves the tests and
# benchmark helpers out of build/); -U gives an option back its default.
configure() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DMULTISUM_BUILD_TESTS=ON -DMULTISUM_BUILD_BENCH=ON -DMULTISUM_FUZZ=OFF \
    -UMULTISUM_COMMAND_DIR "$@" >/dev/null
  cmake --build "$dir" -j"$jobs"
}
release_build=(-DCMAKE_BUILD_TYPE=Release -DMULTISUM_SANITIZE=OFF -UMULTISUM_LINK)
ctest_run() { ctest --test-dir "$@" -j"$jobs" --output-on-failure --timeout 600; }

stage_order() {
  [ "$(./build.sh sha256sum README.md)" = "$(sha256sum README.md)" ] ||
    fail "./build.sh sha256sum README.md does not print the digest of README.md"
  # The uninstall script installed beside the record must leave nothing.
  cmake --install build --prefix "$scratch/prefix" >"$scratch/install.log" 2>&1 &&
    cmake -P "$scratch/prefix/lib/multisum/uninstall.cmake" >>"$scratch/install.log" 2>&1 ||
    { cat "$scratch/install.log" >&2; fail "cmake --install build or its uninstall failed"; }
  [ -z "$(find "$scratch/prefix" ! -type d)" ] || fail "uninstall left: $(find "$scratch/prefix" ! -type d)"
}
stage_quick() {
  configure build "${release_build[@]}"
  ctest_run build
}
# The shell tests of the scripts run no compiled code: the quick stage runs them.
stage_sanitize() {
  configure build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMULTISUM_SANITIZE=ON
  ctest_run build-sanitize -LE scripts
}
stage_libcxx() {
  configure build-libcxx "${release_build[@]}" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS=-stdlib=libc++
  ctest_run build-libcxx -L product
}
stage_package() { scripts/package_check.sh; }
stage_cross() {
  for arch in i386 armhf arm64; do
    scripts/cross.sh "$arch" --test
  done
}
stage_release() { scripts/release_check.sh; }
# trixie must pass; sid may be skipped when its archive cannot give the
# packages (said so at the end), never when it fails to build or its tests fail.
stage_distros() {
  local release status
  for release in "${distros[@]}"; do
    status=0
    scripts/distro.sh "$release" --test || status=$?
    if [ $status -eq 77 ] && [ "$release" = sid ]; then
      skipped+=("Debian $release: its archive could not give the packages (see above)")
    elif [ $status -ne 0 ]; then
      fail "Debian $release: scripts/distro.sh $release --test failed"
    fi
  done
}
stage_debian() { packaging/deb_build.sh; }
stage_fuzz() { scripts/fuzz.sh "${MULTISUM_FUZZ_SECONDS:-20}"; }
stage_analyze() { scripts/analyze.sh; }
# Figures from such small inputs mean little.
stage_bench() {
  configure build "${release_build[@]}"
  python3 bench/compare.py --exe build/multisum --bench-dir build --quick
}

scripts/deps.sh test
scripts/deps.sh distro
scratch=$(mktemp -d /tmp/multisum-test-XXXXXX)
# A run that fails early still lets the chroots' preparation finish (it
# holds their locks and half-made files), then cleans up.
trap 'wait; rm -rf "$scratch"' EXIT
# From here on, nothing may change this machine's packages.
scripts/host_packages.sh record "$scratch/host-packages"

# The chroots are made (or brought up to date) in the background from the
# start: that is mostly downloading, which the builds here need not wait
# for. First the cross builds' one (this machine's own release, with the
# cross toolchains), which is needed first; scripts/cross.sh waits for it.
host_release=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
distros=(trixie sid)
(
  if wanted cross || wanted release; then scripts/distro.sh "$host_release" --cross --prepare || :; fi
  if wanted distros || wanted debian; then
    for release in "${distros[@]}"; do scripts/distro.sh "$release" --prepare || :; done
  fi
) >"$scratch/distro-prepare.log" 2>&1 &
prepare_pid=$!

skipped=()
times=()
for stage in "${selected[@]}"; do
  if [[ $stage == distros || $stage == debian ]] && [ -n "$prepare_pid" ]; then
    wait "$prepare_pid" || :
    cat "$scratch/distro-prepare.log"
    prepare_pid=
  fi
  echo "== stage $stage"
  started=$SECONDS
  "stage_$stage"
  took=$((SECONDS - started))
  times+=("$(printf '%-9s %3d min %2d s' "$stage" $((took / 60)) $((took % 60)))")
  scripts/host_packages.sh check "$scratch/host-packages" "stage $stage"
done
printf 'test.sh: %s\n' "${times[@]}"
for note in "${skipped[@]}"; do
  echo "test.sh: SKIPPED: $note"
done
took="$((SECONDS / 60)) min $((SECONDS % 60)) s"
if [ ${#skipped[@]} -eq 0 ]; then
  echo "test.sh: every stage passed (${selected[*]}), in $took"
else
  echo "test.sh: every stage passed but the ${#skipped[@]} skipped above, in $took"
fi
