#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/deps.sh must judge the compiler before the libraries, take a CXX
# with words of its own, and check again after installing. apt-get and id
# are stand-ins here: nothing is installed, and each call of apt-get is
# logged.
# Usage: deps_test.sh PATH-TO-deps.sh
set -uo pipefail

deps=$1
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stubs=$work/stubs
mkdir "$stubs"
printf '#!/bin/sh\necho "$*" >>"%s/apt-get.log"\n' "$work" >"$stubs/apt-get"
printf '#!/bin/sh\necho 0\n' >"$stubs/id"
chmod +x "$stubs/apt-get" "$stubs/id"

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# run NAME PATH ENV...: runs deps.sh build with PATH and the ENV settings;
# leaves the status in $status, standard error in $work/NAME.err and the
# apt-get calls in $work/NAME.apt.
run() {
  local name=$1 path=$2
  shift 2
  rm -f "$work/apt-get.log"
  env PATH="$path" "$@" "$bash" "$deps" build >/dev/null 2>"$work/$name.err"
  status=$?
  cat "$work/apt-get.log" >"$work/$name.apt" 2>/dev/null || : >"$work/$name.apt"
}

# A compiler that is not there is named, and no library is blamed for it.
run missing "$stubs:$PATH" CXX=nonexistent-c++
[ "$status" -ne 0 ] || fail "CXX=nonexistent-c++: status 0"
grep -q "nonexistent-c++" "$work/missing.err" || fail "CXX=nonexistent-c++: compiler not named: $(cat "$work/missing.err")"
if grep -Eq 'libssl-dev|libgtest-dev' "$work/missing.err" "$work/missing.apt"; then
  fail "CXX=nonexistent-c++: libraries blamed: $(cat "$work/missing.err" "$work/missing.apt")"
fi

# A compiler command with words of its own finds what the plain one finds.
run plain "$stubs:$PATH" CXX=c++
plain_status=$status
run wrapped "$stubs:$PATH" "CXX=env c++"
cmp -s "$work/plain.apt" "$work/wrapped.apt" ||
  fail "CXX='env c++' wants other packages than CXX=c++: $(cat "$work/wrapped.apt")"
[ "$status" -eq "$plain_status" ] || fail "CXX='env c++': status $status, CXX=c++: $plain_status"

# Installing that does not help is no success: with CMake and Ninja out of
# reach and an apt-get that installs nothing, the second check fails.
bare=$work/bare
mkdir "$bare"
for tool in mktemp rm sort env cat; do ln -s "$(command -v "$tool")" "$bare/$tool"; done
ln -s "$stubs/apt-get" "$bare/apt-get"
ln -s "$stubs/id" "$bare/id"
run bare "$bare"
[ -s "$work/bare.apt" ] || fail "nothing was installed for a machine without CMake"
[ "$status" -ne 0 ] || fail "status 0 although CMake is still missing after installing"
grep -q "Still missing" "$work/bare.err" || fail "no word of what is still missing: $(cat "$work/bare.err")"

# A static libcrypto that needs a library besides itself (as OpenSSL 3.5
# needs zlib and zstd) makes that library's package wanted: the list comes
# from libcrypto's pkg-config file, here a stand-in naming one that no
# system has.
printf '#!/bin/sh\necho "-lcrypto -lmultisumnosuch -ldl -pthread"\n' >"$stubs/pkg-config"
chmod +x "$stubs/pkg-config"
run static_extra "$stubs:$PATH"
[ "$status" -ne 0 ] || fail "a static library that cannot be had: status 0"
grep -q -- "install -y .*libmultisumnosuch-dev" "$work/static_extra.apt" ||
  fail "libmultisumnosuch-dev not installed: $(cat "$work/static_extra.apt")"
grep -q "static libmultisumnosuch" "$work/static_extra.err" ||
  fail "the missing static library is not named: $(cat "$work/static_extra.err")"
rm "$stubs/pkg-config"

[ "$failures" -eq 0 ] && echo "deps.sh: all checks passed"
exit $((failures > 0))
