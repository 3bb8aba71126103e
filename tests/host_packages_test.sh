#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/host_packages.sh check must fail on any change of this machine's
# packages or of dpkg's foreign architectures since the record, naming it,
# and pass when nothing changed. dpkg-query and dpkg are stand-ins that
# print $PACKAGES and $ARCHS.
# Usage: host_packages_test.sh PATH-TO-host_packages.sh
set -uo pipefail

script=$1
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/stubs"
printf '#!/bin/sh\nprintf "%%b" "$PACKAGES"\n' >"$work/stubs/dpkg-query"
printf '#!/bin/sh\nprintf "%%b" "$ARCHS"\n' >"$work/stubs/dpkg"
chmod +x "$work/stubs"/*

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# packages PACKAGES ARCHS ARGS...: the script with that state of dpkg.
packages() {
  PACKAGES=$1 ARCHS=$2 PATH="$work/stubs:$PATH" "$bash" "$script" "${@:3}"
}

before='package libc6:amd64 2.36-9+deb12u9 installed\npackage libssl3:amd64 3.0.19-1 installed\n'
packages "$before" "" record "$work/record" || fail "record: status $?"

# Rows: case|packages now|foreign architectures now|status|a word the
# message must hold.
while IFS='|' read -r name now archs want word; do
  packages "$now" "$archs" check "$work/record" "the cross builds" >"$work/out" 2>&1
  status=$?
  [ "$status" -eq "$want" ] || fail "$name: status $status, not $want: $(cat "$work/out")"
  grep -q -- "$word" "$work/out" || fail "$name: no '$word' in: $(cat "$work/out")"
done <<EOF_CASES
unchanged|$before||0|as they were
upgraded|package libc6:amd64 2.36-9+deb12u9 installed\npackage libssl3:amd64 3.0.22-1 installed\n||1|libssl3:amd64 3.0.22-1
added|${before}package libssl3:i386 3.0.22-1 installed\n||1|> package libssl3:i386
removed|package libc6:amd64 2.36-9+deb12u9 installed\n||1|< package libssl3:amd64
architecture|$before|i386\n|1|> foreign architecture i386
EOF_CASES
packages "$before" "" check "$work/none" "x" >/dev/null 2>&1 && fail "no record: status 0"

[ "$failures" -eq 0 ] && echo "host_packages.sh: all checks passed"
exit $((failures > 0))
