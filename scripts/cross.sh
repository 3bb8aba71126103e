#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cross-builds multisum with Debian's cross toolchain into build-ARCH/multisum
# (default link mode); with --test, builds the tests too and runs the whole
# suite under user-mode emulation (qemu-user), and on the 32-bit targets the
# check of a file past 2 GiB; with --archive, builds the program alone and
# its portable archive, build-ARCH/multisum-VERSION-linux-ARCH-static.tar.gz.
#
# As root it runs in the cross chroot of this machine's Debian release
# (scripts/distro.sh RELEASE --cross), with this clone mounted at its own
# path, so this machine's packages and dpkg's architectures stay as they
# are. With --host it builds on this machine itself, after scripts/deps.sh
# cross ARCH installs there (as root) the cross toolchain and the target's
# libraries, adding ARCH to dpkg's architectures.
# Usage: scripts/cross.sh ARCH [--test|--archive] [--host] [-DSETTING=VALUE...]
#   ARCH: i386, armhf or arm64; the settings go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 i386|armhf|arm64 [--test|--archive] [--host] [-DSETTING=VALUE...]" >&2
  exit 2
}
all_args=("$@")
arch=${1:-}
[[ $arch =~ ^(i386|armhf|arm64)$ ]] || usage
shift
with_tests=OFF target=all on_host=no settings=()
for arg; do
  case $arg in
  --test) with_tests=ON ;;
  --archive) target=static_archive ;;
  --host) on_host=yes ;;
  -D?*) settings+=("$arg") ;;
  *) usage ;;
  esac
done
[ $with_tests = OFF ] || [ $target = all ] || usage

if [ $on_host = no ]; then
  release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}") || release=
  if ! [[ $release =~ ^(bookworm|trixie|sid)$ ]]; then
    echo "scripts/cross.sh builds in a chroot of this machine's Debian release, and this is not Debian 12, 13 or unstable ('$release'): use --host to build here" >&2
    exit 1
  fi
  if [ "$(id -u)" -ne 0 ]; then
    echo "scripts/cross.sh builds in a chroot (scripts/distro.sh $release --cross): it needs root. Run:" >&2
    echo "  sudo $0$(printf ' %q' "${all_args[@]}")" >&2
    echo "or, to build on this machine itself (see --host in docs/platforms.md):  $0$(printf ' %q' "${all_args[@]}") --host" >&2
    exit 1
  fi
  exec scripts/distro.sh "$release" --cross --run "$PWD" scripts/cross.sh "${all_args[@]}" --host
fi

scripts/deps.sh "$([ $with_tests = ON ] && echo cross-test || echo cross)" "$arch"
dir=build-$arch
# Benchmarks and fuzzers are of no use on the build machine's emulator.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/debian-cross.cmake" -DMULTISUM_CROSS_ARCH="$arch" \
  -DMULTISUM_BUILD_TESTS=$with_tests -DMULTISUM_BUILD_BENCH=OFF "${settings[@]}" >/dev/null
cmake --build "$dir" --target "$target" -j"$(nproc)"
echo "$dir/multisum: built for $arch"
[ $with_tests = ON ] || exit 0

echo "== $dir: tests under user-mode emulation"
ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure --timeout 900
# 64-bit file offsets matter where off_t would otherwise be 32 bits.
case $arch in
i386) tests/large_file_check.sh "$dir/multisum" qemu-i386-static ;;
armhf) tests/large_file_check.sh "$dir/multisum" qemu-arm-static ;;
esac
