#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Cross-builds multisum with Debian's cross toolchain into build-ARCH/multisum;
# --test also runs the suite under qemu-user, and on 32-bit targets the check
# of a file past 2 GiB; --archive builds the program and its portable archive,
# build-ARCH/multisum-VERSION-linux-ARCH-static.tar.gz. As root it runs in the
# Debian 13 chroot of ./test.sh's tools (scripts/distro.sh trixie-tools), the
# clone mounted at its own path, so this machine's packages stay as they are;
# --host builds here, after scripts/deps.sh cross ARCH.
# Usage: scripts/cross.sh i386|armhf|arm64 [--test|--archive] [--host] [-DSETTING=VALUE...]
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
  [ "$(id -u)" -eq 0 ] || {
    printf '%s\n' "scripts/cross.sh builds in a chroot (scripts/distro.sh trixie-tools): it needs root. Run:" \
      "  sudo $0$(printf ' %q' "${all_args[@]}")" "or, to build here (see --host in docs/platforms.md):  $0$(printf ' %q' "${all_args[@]}") --host" >&2
    exit 1
  }
  exec scripts/distro.sh trixie-tools --run "$PWD" scripts/cross.sh "${all_args[@]}" --host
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
