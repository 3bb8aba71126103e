#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# End-to-end check of a 32-bit build: a sparse file just past 2 GiB, named
# literally and reached through a pattern, must give the same line as the
# build machine's own program. Without 64-bit file offsets the first gives
# no line at all and the second may be refused.
# Usage: tests/large_file_check.sh NATIVE_PROGRAM TARGET_PROGRAM [EMULATOR [ARG]...]
set -euo pipefail
[ $# -ge 2 ] || {
  echo "usage: $0 NATIVE_PROGRAM TARGET_PROGRAM [EMULATOR [ARG]...]" >&2
  exit 2
}
native=$(realpath "$1")
target=$(realpath "$2")
shift 2

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
size=$((2 * 1024 * 1024 * 1024 + 1))
truncate -s "$size" big
# A non-zero last byte: a read that stops at 2 GiB gives another digest.
printf x | dd of=big bs=1 seek=$((size - 1)) conv=notrunc status=none

failed=0
for operand in big 'b?g'; do
  want=$("$native" md5sum "$operand")
  got=$("$@" "$target" md5sum "$operand")
  if [ -n "$want" ] && [ "$got" = "$want" ]; then
    echo "2 GiB + 1 byte, operand '$operand': $got"
  else
    echo "FAILED: operand '$operand' gave '$got', the build machine '$want'" >&2
    failed=1
  fi
done
exit $failed
