#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# ./build.sh must check the packages that build/ needs (the tests' too when
# build/ is configured with them), configure only a build/ that has no
# build file, show a failed step's own output on every run, remove a
# build/ that it made and could not configure, run the program from the
# caller's folder, and leave no temporary file. cmake and scripts/deps.sh
# are stand-ins here: deps.sh fails while FAIL_DEPS is set, a configure
# while FAIL_CONFIGURE is, a build while FAIL_BUILD is; the built program
# prints its arguments and folder.
# Usage: build_script_test.sh PATH-TO-build.sh
set -uo pipefail

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree/scripts" "$work/stubs"
cp "$1" "$tree/build.sh"
calls=$work/calls
printf '#!/bin/sh\necho "deps $*" >>"%s"\necho "apt-get says"\n[ -z "${FAIL_DEPS:-}" ]\n' "$calls" \
  >"$tree/scripts/deps.sh"
cat >"$work/stubs/cmake" <<EOF
#!/bin/bash
echo "cmake \$*" >>"$calls"
if [ "\$1" = --build ]; then
  [ -f "\$2/build.ninja" ] || { echo "ninja: error: loading 'build.ninja'" >&2; exit 1; }
  [ -z "\${FAIL_BUILD:-}" ] || { echo "the compiler's own error"; exit 1; }
  printf '#!/bin/sh\necho "ran \$* in \$(pwd)"\n' >"\$2/multisum" && chmod +x "\$2/multisum"
  exit 0
fi
dir=\$4
mkdir -p "\$dir"
for arg; do [[ \$arg != -DMULTISUM_BUILD_TESTS=* ]] || echo "MULTISUM_BUILD_TESTS:BOOL=\${arg#*=}" >"\$dir/CMakeCache.txt"; done
[ -f "\$dir/CMakeCache.txt" ] || { echo "cmake: no cache and no options" >&2; exit 1; }
[ -z "\${FAIL_CONFIGURE:-}" ] || { echo "the configure's own cause" >&2; exit 1; }
touch "\$dir/build.ninja"
EOF
chmod +x "$tree/scripts/deps.sh" "$work/stubs/cmake"
export PATH=$work/stubs:$PATH
# The caller's folder, where the program runs; mktemp's folder, left empty.
mkdir "$work/caller" "$work/tmp"
cd "$work/caller" || exit 1
export TMPDIR=$work/tmp

# shellcheck source=tests/check.sh
. "$(dirname "$0")/check.sh"
# run [VAR=VALUE...] [-- ARGS...]: ./build.sh ARGS (default: sha256sum x)
# from the caller's folder, the status in $status, standard output in
# $out, standard error in $err.
ran="ran sha256sum x in $work/caller"
run() {
  local vars=() args=(sha256sum x)
  while [ $# -gt 0 ] && [ "$1" != -- ]; do vars+=("$1") && shift; done
  [ $# -eq 0 ] || { shift && args=("$@"); }
  : >"$calls"
  env "${vars[@]}" "$tree/build.sh" "${args[@]}" >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out") err=$(cat "$work/err")
  [ -z "$(ls -A "$work/tmp")" ] || fail "./build.sh ${args[*]} left a temporary file: $(ls -A "$work/tmp")"
  rm -rf "${work:?}/tmp/"*
}
called() { grep -qxF -- "$1" "$calls"; }

# A fresh tree: the build packages, a configure without the tests, the run.
run
[ $status -eq 0 ] && [ "$out" = "$ran" ] || fail "fresh tree: status $status, output '$out', $err"
called "deps build" || fail "fresh tree: deps.sh was not asked for the build packages: $(cat "$calls")"
grep -q -- '-DMULTISUM_BUILD_TESTS=OFF' "$calls" || fail "fresh tree: the first configure keeps the tests"
# Nothing to do: no configure.
run
[ $status -eq 0 ] && ! grep -q -- '^cmake -S' "$calls" || fail "configured tree: configured again: $(cat "$calls")"
# One argument is the program's too; none gives the example, run in the tree.
run -- sha256sum
[ "$out" = "ran sha256sum in $work/caller" ] || fail "./build.sh sha256sum: $out"
run --
want="Built $tree/build/multisum, one program for nine digest commands:
md5sum sha1sum sha256sum sha384sum sha512sum sha3sum224 sha3sum256 sha3sum384 sha3sum512
An example, in $tree:
\$ build/multisum sha256sum README.md
ran sha256sum README.md in $tree
Digest your own files with: ./build.sh ALGORITHM [FILE|PATTERN]...
  for instance: ./build.sh sha256sum '*.txt'
Run every test and check with ./test.sh (as root; about half an hour)."
[ $status -eq 0 ] && [ "$out" = "$want" ] || fail "./build.sh without arguments: status $status, output:
$out"

# A failed package check or build shows what it printed, and stops there.
run FAIL_DEPS=1
[ $status -eq 1 ] && [[ $err == *"apt-get says"* ]] && ! grep -q '^cmake' "$calls" ||
  fail "failed package check: status $status, $err, $(cat "$calls")"
run FAIL_BUILD=1
[ $status -eq 1 ] && [[ $err == *"the compiler's own error"*"build.sh: failed: cmake --build"* ]] &&
  [ -z "$out" ] ||
  fail "failed build: status $status, output '$out', $err"

# A configure that fails in a fresh tree shows its cause and leaves no
# build/; the next run configures anew, and succeeds.
rm -rf "$tree/build"
run FAIL_CONFIGURE=1
[ $status -eq 1 ] || fail "failed configure: status $status"
[[ $err == *"the configure's own cause"* ]] || fail "failed configure: its cause is not shown: $err"
[[ $err == *"build.sh: failed: cmake"*"(build/ removed"* ]] || fail "failed configure: not said so: $err"
[ ! -e "$tree/build" ] || fail "failed configure: build/ left behind"
run
[ $status -eq 0 ] && [ "$out" = "$ran" ] || fail "after a failed configure: status $status, $err"

# A build/ configured with the tests that has no build file (the README's
# configure failed): the tests' packages are checked, every run configures
# again with build/'s own settings and shows the cause, and build/ stays.
rm -rf "$tree/build"
mkdir "$tree/build"
echo "MULTISUM_BUILD_TESTS:BOOL=ON" >"$tree/build/CMakeCache.txt"
for attempt in 1 2; do
  run FAIL_CONFIGURE=1
  [ $status -eq 1 ] && [[ $err == *"the configure's own cause"* ]] &&
    [[ $err == *"build.sh: failed: cmake"* ]] && [[ $err != *ninja* ]] && [[ $err != *removed* ]] ||
    fail "configure of build/ with the tests, run $attempt: status $status, $err"
  called "deps suite" || fail "build/ with the tests: deps.sh was not asked for their packages: $(cat "$calls")"
  ! grep -q -- '-DMULTISUM_BUILD_TESTS' "$calls" || fail "build/ with the tests: its settings were overridden"
  [ -f "$tree/build/CMakeCache.txt" ] || fail "build/ with the tests: removed, though this run did not make it"
done
run
[ $status -eq 0 ] && [ "$out" = "$ran" ] || fail "build/ with the tests, configured: status $status, $err"

[ $failures -eq 0 ] || exit 1
echo "build_script_test: all cases pass"
