#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/host_packages.sh check must fail on any change of this machine's
# packages or of dpkg's foreign architectures since the record, naming it,
# and pass when nothing changed. dpkg-query and dpkg are stand-ins that
# print $PACKAGES and $ARCHS; apt-get, apt and mmdebstrap refuse to run.
# Usage: host_packages_test.sh PATH-TO-host_packages.sh
set -uo pipefail

script=$1
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/stubs"
# dpkg-query fills in the fields its format names from $PACKAGES, lines of
# "NAME ARCH VERSION STATUS-ABBREV STATUS".
cat >"$work/stubs/dpkg-query" <<'STUB'
#!/bin/bash
for arg; do case $arg in -f=* | --showformat=*) format=${arg#*=} ;; esac; done
printf '%b' "$PACKAGES" | while read -r name arch version abbrev status; do
  line=${format//'${binary:Package}'/$name:$arch}
  line=${line//'${Package}'/$name}
  line=${line//'${Architecture}'/$arch}
  line=${line//'${Version}'/$version}
  line=${line//'${db:Status-Abbrev}'/"$abbrev "}
  printf '%b' "${line//'${db:Status-Status}'/$status}"
done
[ -z "${BROKEN:-}" ] || exit 2
STUB
printf '#!/bin/sh\nprintf "%%b" "$ARCHS"\n' >"$work/stubs/dpkg"
# Nothing here may change the packages: apt and mmdebstrap refuse to run.
printf '#!/bin/sh\necho "$0 $*" >>"%s/refused"\nexit 100\n' "$work" | tee "$work/stubs/apt" "$work/stubs/mmdebstrap" >"$work/stubs/apt-get"
chmod +x "$work/stubs"/*

# shellcheck source=tests/check.sh
. "$(dirname "$0")/check.sh"
# packages PACKAGES ARCHS ARGS...: the script with that state of dpkg.
packages() {
  PACKAGES=$1 ARCHS=$2 PATH="$work/stubs:$PATH" "$bash" "$script" "${@:3}"
}

before='libc6 amd64 2.36-9+deb12u9 ii installed\nlibssl3 amd64 3.0.19-1 ii installed\n'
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
upgraded|libc6 amd64 2.36-9+deb12u9 ii installed\nlibssl3 amd64 3.0.22-1 ii installed\n||1|libssl3:amd64 3.0.22-1
added|${before}libssl3 i386 3.0.22-1 ii installed\n||1|> package libssl3:i386
removed|libc6 amd64 2.36-9+deb12u9 ii installed\n||1|< package libssl3:amd64
left half-configured|libc6 amd64 2.36-9+deb12u9 ii installed\nlibssl3 amd64 3.0.19-1 iF half-configured\n||1|> package libssl3:amd64 3.0.19-1
architecture|$before|i386\n|1|> foreign architecture i386
EOF_CASES
packages "$before" "" check "$work/none" "x" >/dev/null 2>&1 && fail "no record: status 0"
# A dpkg that fails gives no record, and no check that passes.
BROKEN=yes packages "$before" "" record "$work/broken" 2>/dev/null && fail "record with a failing dpkg-query: status 0"
BROKEN=yes packages "$before" "" check "$work/record" "x" >/dev/null 2>&1 && fail "check with a failing dpkg-query: status 0"

[ ! -e "$work/refused" ] || fail "apt or mmdebstrap ran: $(cat "$work/refused")"
[ "$failures" -eq 0 ] && echo "host_packages.sh: all checks passed"
exit $((failures > 0))
