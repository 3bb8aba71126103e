#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Every test and check of multisum, in named stages: ./test.sh runs them all
# in the order below (CI does: .ci/run), ./test.sh STAGE... those alone,
# ./test.sh --list names them. Most stages run in a chroot of Debian 13 that
# holds their tools (scripts/distro.sh trixie-tools), whatever this machine's
# release; this machine gets only what the stages run here need (scripts/deps.sh
# host), and the run fails if its packages or dpkg's architectures change
# after that.
set -euo pipefail
cd "$(dirname "$0")"

# The stages, in the order they run: a name (the function stage_NAME), where
# it runs (host: this machine; else the chroot), the chroots it uses ("-":
# none) and what it checks.
stages="\
order     host          -                    the README's order: ./build.sh, cmake --install into a scratch prefix, the uninstall
quick     trixie-tools  trixie-tools         build-test/: the release build and every ctest test
sanitize  trixie-tools  trixie-tools         build-sanitize/: the program's tests under AddressSanitizer and UndefinedBehaviorSanitizer
libcxx    trixie-tools  trixie-tools         build-libcxx/: the program's tests built with clang and libc++, as on FreeBSD and macOS
package   trixie-tools  trixie-tools         scripts/package_check.sh: the install rules in a plain and in a cross build
cross     trixie-tools  trixie-tools         the tests for i386, armhf and arm64 under emulation, and large files on 32-bit
release   host          trixie-tools,trixie  scripts/release_check.sh: two releases byte for byte, lintian, dpkg -i and --purge
distros   host          bookworm,sid         every test on Debian 12 (must pass) and unstable (skipped if its archive fails)
debian    host          trixie               packaging/deb_build.sh: a distributor's .deb of the source tarball, in Debian 13
fuzz      trixie-tools  trixie-tools         each libFuzzer target for MULTISUM_FUZZ_SECONDS (default 20) seconds
analyze   trixie-tools  trixie-tools         clang-tidy, cppcheck and include-what-you-use
bench     trixie-tools  trixie-tools         a quick run of the benchmark, which proves it still runs"
names=$(cut -d' ' -f1 <<<"$stages")
# column N STAGE...: that column of the stages' lines.
column() { awk -v n="$1" -v list=" ${*:2} " 'index(list, " " $1 " ") { print $n }' <<<"$stages"; }

fail() {
  echo "test.sh: $*" >&2
  exit 1
}
# --in-chroot STAGE is how this script runs a stage in its chroot.
inside=no
case ${1:-} in
--list)
  echo "$stages"
  exit 0
  ;;
--in-chroot)
  [ $# -eq 2 ] || fail "usage: $0 --in-chroot STAGE"
  inside=yes
  shift
  ;;
-*) fail "usage: $0 [--list | STAGE...]" ;;
esac
selected=("$@")
[ $# -gt 0 ] || mapfile -t selected <<<"$names"
for stage in "${selected[@]}"; do
  grep -qx -- "$stage" <<<"$names" || fail "no stage '$stage' (./test.sh --list names them)"
done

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
  configure build-test "${release_build[@]}"
  ctest_run build-test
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
    scripts/cross.sh "$arch" --test --host
  done
}
stage_release() { scripts/release_check.sh; }
# bookworm must pass; sid may be skipped when its archive cannot give the
# packages (said so at the end), never when it fails to build or its tests fail.
stage_distros() {
  local release status
  for release in $(column 3 distros | tr , ' '); do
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
  configure build-test "${release_build[@]}"
  python3 bench/compare.py --exe build-test/multisum --bench-dir build-test --quick
}

if [ $inside = yes ]; then
  "stage_${selected[0]}"
  exit
fi

# The chroots the chosen stages use, in the order the stages use them.
mapfile -t chroots < <(column 3 "${selected[@]}" | tr , '\n' | awk '$0 != "-" && !seen[$0]++')
[ ${#chroots[@]} -eq 0 ] || [ "$(id -u)" -eq 0 ] ||
  fail "these stages run in chroots, which need root: sudo $0${*:+ $*}"
scripts/deps.sh host
scratch=$(mktemp -d /tmp/multisum-test-XXXXXX)
# A run that fails early still lets the chroots' preparation finish (it
# holds their locks and half-made files), then cleans up.
prepared() { wait; cat "$scratch/distro-prepare.log" 2>/dev/null && rm "$scratch/distro-prepare.log" || :; }
trap 'prepared; rm -rf "$scratch"' EXIT
# From here on, nothing may change this machine's packages.
scripts/host_packages.sh record "$scratch/host-packages"

# The chroots are made (or brought up to date) in the background from the
# start: that is mostly downloading, which the builds need not wait for. A
# stage that needs a chroot still being made waits for its lock.
[ ${#chroots[@]} -eq 0 ] || echo "test.sh: the chroots ${chroots[*]} are made or updated in the background (log at the end)"
for chroot in "${chroots[@]}"; do scripts/distro.sh "$chroot" --prepare || :; done >"$scratch/distro-prepare.log" 2>&1 &

skipped=()
times=()
for stage in "${selected[@]}"; do
  echo "== stage $stage"
  started=$SECONDS
  where=$(column 2 "$stage")
  if [ "$where" = host ]; then
    "stage_$stage"
  else
    scripts/distro.sh "$where" --run "$PWD" \
      env ${MULTISUM_FUZZ_SECONDS:+MULTISUM_FUZZ_SECONDS="$MULTISUM_FUZZ_SECONDS"} ./test.sh --in-chroot "$stage" ||
      fail "stage $stage failed (in the chroot $where)"
  fi
  took=$((SECONDS - started))
  times+=("$(printf '%-9s %3d min %2d s' "$stage" $((took / 60)) $((took % 60)))")
  scripts/host_packages.sh check "$scratch/host-packages" "stage $stage"
done
prepared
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
