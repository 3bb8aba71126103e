#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# End-to-end check of a 32-bit build: a sparse file just past 2 GiB, named
# literally and reached through a pattern, must give the line coreutils'
# md5sum gives. Without 64-bit file offsets the first gives no line at all
# and the second may be refused.
# Usage: tests/large_file_check.sh TARGET_PROGRAM [EMULATOR [ARG]...]
set -euo pipefail
[ $# -ge 1 ] || {
  echo "usage: $0 TARGET_PROGRAM [EMULATOR [ARG]...]" >&2
  exit 2
}
target=$(realpath "$1")
shift

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
size=$((2 * 1024 * 1024 * 1024 + 1))
truncate -s "$size" big
# A non-zero last byte: a read that stops at 2 GiB gives another digest.
printf x | dd of=big bs=1 seek=$((size - 1)) conv=notrunc status=none

# The pattern names the same file: the line is the same.
want=$(md5sum big)
failed=0
for operand in big 'b?g'; do
  got=$("$@" "$target" md5sum "$operand") || :
  if [ -n "$want" ] && [ "$got" = "$want" ]; then
    echo "2 GiB + 1 byte, operand '$operand': $got"
  else
    echo "FAILED: operand '$operand' gave '$got', coreutils' md5sum '$want'" >&2
    failed=1
  fi
done
exit $failed
