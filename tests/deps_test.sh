#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/deps.sh must judge the compiler before the libraries, take a CXX
# with words of its own, check again after installing, name every missing
# package at once (GoogleTest only for the tests), say what it installs
# before apt-get starts, and remember a check that passed until what it read
# changes. apt-get and id are stand-ins here: nothing is installed, and each
# call of apt-get is logged (also to descriptor 3, when open).
# Usage: deps_test.sh PATH-TO-deps.sh
set -uo pipefail

bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A copy in a clone of the test's own, where it remembers its checks.
tree=$work/tree
mkdir -p "$tree/scripts"
cp "$1" "$tree/scripts/deps.sh"
deps=$tree/scripts/deps.sh
stubs=$work/stubs
mkdir "$stubs"
printf '#!/bin/sh\necho "$*" >>"%s/apt-get.log"\n{ echo "APT-GET $*" >&3; } 2>/dev/null\nexit 0\n' "$work" >"$stubs/apt-get"
printf '#!/bin/sh\necho "${MULTISUM_TEST_UID:-0}"\n' >"$stubs/id"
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
  rm -rf "$tree/build"
  env PATH="$path" "$@" "$bash" "$deps" "${mode:-build}" >/dev/null 2>"$work/$name.err" 3>&2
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

# One round names every package: with libssl-dev missing (no pkg-config
# file, a compiler that finds no OpenSSL header) the libraries of the
# shared libcrypto stand for those of its static link. A stand-in ldd shows
# a libcrypto.so.3 beside the C library that needs libmultisumnosuch.
mkdir -p "$work/lib"
: >"$work/lib/libcrypto.so.3"
cat >"$stubs/ldd" <<EOF
#!/bin/sh
case \$1 in
*/libcrypto.so.3) echo "	libmultisumnosuch.so.1 => /nowhere/libmultisumnosuch.so.1 (0x1)" ;;
*) echo "	libc.so.6 => $work/lib/libc.so.6 (0x1)" ;;
esac
EOF
printf '#!/bin/sh\nexit 1\n' >"$stubs/pkg-config"
# hiding-c++ WORD...: c++, but a program that includes a header naming one
# of the WORDs does not compile, as if its package were missing.
cat >"$stubs/hiding-c++" <<'EOF'
#!/bin/sh
for arg; do
  case $arg in *.cpp) for word in $HIDE; do grep -q "$word" "$arg" && exit 1; done ;; esac
done
exec c++ "$@"
EOF
chmod +x "$stubs"/*
run user "$stubs:$PATH" MULTISUM_TEST_UID=1000 CXX=hiding-c++ HIDE=openssl
line=$(grep 'sudo apt-get install' "$work/user.err")
[ "$status" -ne 0 ] || fail "not root, packages missing: status 0"
[ "$(grep -c 'sudo apt-get install' "$work/user.err")" = 1 ] &&
  [[ $line == *" libmultisumnosuch-dev"* && $line == *" libssl-dev"* ]] ||
  fail "not one line with libssl-dev and libmultisumnosuch-dev: $(cat "$work/user.err")"
[[ $line != *libgtest-dev* ]] || fail "./build.sh's check asks for GoogleTest: $line"
! grep -q 'install -y' "$work/user.apt" || fail "not root, yet apt-get installed: $(cat "$work/user.apt")"

# GoogleTest is wanted by the suite, not by the build; as root the list and
# the reasons come before apt-get starts.
rm "$stubs/pkg-config"
run gtest_build "$stubs:$PATH" CXX=hiding-c++ HIDE=gtest/gtest.h
if grep -q libgtest-dev "$work/gtest_build.err" "$work/gtest_build.apt"; then
  fail "deps.sh build wants GoogleTest: $(cat "$work/gtest_build.err" "$work/gtest_build.apt")"
fi
mode=suite run gtest_suite "$stubs:$PATH" CXX=hiding-c++ HIDE=gtest/gtest.h
grep -q -- "install -y .*libgtest-dev" "$work/gtest_suite.apt" ||
  fail "deps.sh suite does not install GoogleTest: $(cat "$work/gtest_suite.apt")"
first_apt=$(grep -n '^APT-GET' "$work/gtest_suite.err" | head -n 1 | cut -d: -f1)
reason=$(grep -n '^ *libgtest-dev .*GoogleTest' "$work/gtest_suite.err" | head -n 1 | cut -d: -f1)
[ -n "$reason" ] && [ -n "$first_apt" ] && [ "$reason" -lt "$first_apt" ] ||
  fail "libgtest-dev and its reason are not said before apt-get starts: $(cat "$work/gtest_suite.err")"

# A check that passed is remembered in the clone's build/, and made again
# when a file it read changes: a header that goes missing is noticed. The
# compiler here logs each call and takes an include folder of the test's,
# whose openssl/evp.h passes the real one on.
clone=$work/clone
mkdir -p "$clone/scripts" "$work/include/openssl"
cp "$1" "$clone/scripts/deps.sh"
printf '#include_next <openssl/evp.h>\n' >"$work/include/openssl/evp.h"
printf '#!/bin/sh\necho "$*" >>"%s/compiles.log"\nexec c++ -I"%s/include" "$@"\n' "$work" "$work" >"$stubs/logging-c++"
chmod +x "$stubs/logging-c++"
compiles() { # compiles NAME: runs the clone's deps.sh build, counting the compiler's calls
  rm -f "$work/compiles.log"
  env PATH="$stubs:$PATH" CXX=logging-c++ "$bash" "$clone/scripts/deps.sh" build >/dev/null 2>"$work/$1.err"
  status=$?
  calls=$(cat "$work/compiles.log" 2>/dev/null | wc -l)
}
compiles first
[ "$status" -eq 0 ] && [ "$calls" -gt 0 ] || fail "first check: status $status, $calls compiles: $(cat "$work/first.err")"
[ -f "$clone/build/deps-build.checked" ] || fail "the check is not remembered in build/"
compiles again
[ "$status" -eq 0 ] && [ "$calls" -eq 0 ] || fail "nothing changed, yet $calls compiles (status $status)"
printf '#error the package is gone\n' >"$work/include/openssl/evp.h"
compiles gone
[ "$status" -ne 0 ] && grep -q libssl-dev "$work/gone.err" ||
  fail "a header gone since the last check passed: status $status: $(cat "$work/gone.err")"
printf '#include_next <openssl/evp.h>\n' >"$work/include/openssl/evp.h"
compiles back
[ "$status" -eq 0 ] && [ "$calls" -gt 0 ] || fail "the header back: status $status, $calls compiles"
echo '# changed' >>"$clone/scripts/deps.sh"
compiles edited
[ "$calls" -gt 0 ] || fail "deps.sh changed, yet nothing was checked"

# Given as a string, as scripts/distro.sh runs it in a chroot, the script
# has no file: it checks every time, and writes nothing.
mkdir "$work/cwd"
for attempt in 1 2; do
  rm -f "$work/compiles.log"
  (cd "$work/cwd" && env PATH="$stubs:$PATH" CXX=logging-c++ "$bash" -c "$(cat "$deps")" deps.sh build) \
    >/dev/null 2>"$work/string.err" || fail "given as a string: $(cat "$work/string.err")"
done
[ -s "$work/compiles.log" ] || fail "given as a string, the second run checked nothing"
[ -z "$(ls -A "$work/cwd")" ] || fail "given as a string, it wrote: $(ls -A "$work/cwd")"

[ "$failures" -eq 0 ] && echo "deps.sh: all checks passed"
exit $((failures > 0))
