#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The stage drivers that ctest does not run (scripts/analyze.sh, fuzz.sh,
# package_check.sh) must fail on each kind of finding their tools report,
# and pass when the tools find nothing. Each runs from a copy in a small
# tree, with stand-ins for cmake, the analysers and the fuzz targets on a
# PATH of their own; FINDING tells the stand-ins which finding to report.
# Usage: stage_drivers_test.sh SOURCE_DIR
set -uo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/check.sh
. "$(dirname "$0")/check.sh"

tree=$work/tree
mkdir -p "$tree/scripts" "$tree/digest" "$work/bin" "$work/tmp"
cp "$source_dir/scripts/analyze.sh" "$source_dir/scripts/fuzz.sh" "$source_dir/scripts/package_check.sh" \
  "$tree/scripts/"
# Headers with and without a source of their own, for include-what-you-use.
touch "$tree/digest/alone.h" "$tree/digest/pair.h" "$tree/digest/pair.cpp" "$tree/digest/cpair.h" \
  "$tree/digest/cpair.c"

cat >"$work/bin/standin" <<'EOF_STANDIN'
#!/usr/bin/env bash
# One stand-in for every tool, by the name it is called under.
name=${0##*/}
echo "$name $*" >>"$CALLS"
found() { [[ " $FINDING " == *" $1 "* ]]; }
case $name in
run-clang-tidy)
  ! found clang-tidy || { echo "digest/a.cpp:1:1: warning: a finding [bugprone-x]" && exit 1; }
  ! found tidy-crash || { echo "clang-tidy crashed" && exit 1; }
  # The *-static findings are in the one file read from the static build.
  ! found tidy-static || [[ $* != *hash_openssl* ]] ||
    { echo "digest/hash_openssl.cpp:1:1: warning: a finding [bugprone-x]" && exit 1; }
  ;;
cppcheck)
  # Like cppcheck, a finding changes the status only through --error-exitcode.
  status=0
  for arg; do case $arg in --error-exitcode=*) status=${arg#*=} ;; esac; done
  ! found cppcheck || { echo "digest/a.cpp:1:1: error: a finding" && exit "$status"; }
  # Like cppcheck 2.17, it fails on its note of the branches it cut short.
  [[ " $* " == *" --suppress=normalCheckLevelMaxBranches "* ]] ||
    { echo "digest/a.cpp:0:0: information: [normalCheckLevelMaxBranches]" && exit "$status"; }
  ;;
iwyu_tool)
  printf '%s\n' "$@" >"$CALLS.iwyu"
  ! found iwyu-output || { echo "$PWD/digest/a.cpp should add these lines:" && exit 0; }
  static=no
  [[ " $* " != *" digest/hash_openssl.cpp "* ]] || static=yes
  ! found iwyu-status || [ $static = yes ] || exit 1
  ! found iwyu-static-status || [ $static = no ] || exit 1
  echo "$PWD/digest/a.cpp:1:1: note: #includes/fwd-decls are correct"
  ;;
*_fuzz)
  target=${name%_fuzz}
  for arg; do case $arg in -artifact_prefix=*) artifacts=${arg#*=} ;; esac; done
  ! found "$target" || { echo "==1==ERROR: AddressSanitizer: a finding" && touch "${artifacts}crash-1" && exit 1; }
  echo "Done 10 runs in 1 second"
  ;;
cmake) # configure -B DIR, --build DIR [--target uninstall], --install DIR --prefix PREFIX
  case $1 in
  --build)
    if [ "${*: -1}" = uninstall ]; then
      while read -r file; do
        ! found left || [[ $file != */bin/multisum ]] || continue
        rm -f "$DESTDIR$file"
      done <"$2/install_manifest.txt"
      found left-dir || rm -r "$DESTDIR/usr/local/lib/multisum"
    fi
    ! found build || { echo "error: a finding" && exit 1; }
    ;;
  --install)
    prefix=$DESTDIR$4
    mkdir -p "$prefix/bin" "$prefix/lib/multisum/bin" "$prefix/share/doc/multisum"
    if found digest; then echo 'exit 1'; else echo 'exec "/usr/bin/${0##*/}" "$@"'; fi >"$prefix/bin/multisum"
    chmod +x "$prefix/bin/multisum"
    for command in md5sum sha1sum sha256sum sha384sum sha512sum sha3sum224 sha3sum256 sha3sum384 sha3sum512; do
      link=ln
      ! found copy || [ $command != sha384sum ] || link=cp
      $link "$prefix/bin/multisum" "$prefix/lib/multisum/bin/$command"
    done
    ! found extra-bin || touch "$prefix/bin/extra"
    touch "$prefix/share/doc/multisum/copyright" "$prefix/share/doc/multisum/changelog.gz"
    (cd "$DESTDIR" && find . ! -type d | sed 's|^\.||') | head -n "$(found manifest && echo 11 || echo 99)" \
      >"$2/install_manifest.txt"
    grep -q CMAKE_SYSTEM_NAME "$2/configured" && ! found names && echo "-- CMake makes the command names"
    ;;
  *)
    configured="CC=$CC CXX=$CXX $*"
    while [ $# -gt 0 ] && [ "$1" != -B ]; do shift; done
    mkdir -p "$2" && echo "$configured" >"$2/configured"
    ;;
  esac
  ;;
esac
exit 0
EOF_STANDIN
chmod +x "$work/bin/standin"
for tool in cmake run-clang-tidy cppcheck iwyu_tool; do ln -s standin "$work/bin/$tool"; done
# The rest of PATH: only the basic tools, so that no analyser of this
# machine's stands in for a missing one.
for tool in bash cat chmod cp dirname env find grep head ln ls mkdir mktemp nproc rm sed sort stat tail touch wc; do
  ln -s "$(command -v "$tool")" "$work/bin/"
done
mkdir -p "$tree/build-fuzz/fuzz"
for target in pattern options trim; do ln -s "$work/bin/standin" "$tree/build-fuzz/fuzz/${target}_fuzz"; done

# run DRIVER FINDING ARGS...: runs scripts/DRIVER; its output is in $out.
run() {
  local driver=$1 finding=$2
  shift 2
  rm -rf "$work/calls"* "$work/tmp" && mkdir "$work/tmp"
  out=$(PATH=$work/bin FINDING=$finding CALLS=$work/calls TMPDIR=$work/tmp \
    bash "$tree/scripts/$driver" "$@" 2>&1)
}

# Rows: driver|findings the stand-ins report|arguments|status|texts of the
# output, separated by ";" (the headings say which tool a finding is from).
while IFS='|' read -r driver finding arguments status texts; do
  # shellcheck disable=SC2086 # the arguments are words
  run "$driver" "$finding" $arguments
  got=$?
  IFS=';' read -ra texts <<<"$texts"
  for text in "${texts[@]}"; do
    [ "$got" -eq "$status" ] && [[ $out == *"$text"* ]] ||
      fail "$driver $arguments, finding '$finding': status $got (expected $status, '$text'): $out"
  done
done <<'ROWS'
analyze.sh|||0|== clang-tidy;clang-tidy: clean;== cppcheck;cppcheck: clean;== include-what-you-use;include-what-you-use: clean
analyze.sh||includes|0|include-what-you-use: clean
analyze.sh|clang-tidy||1|digest/a.cpp:1:1: warning: a finding;clang-tidy found problems
analyze.sh|clang-tidy|includes|0|include-what-you-use: clean
analyze.sh|tidy-static||1|clang-tidy found problems
analyze.sh|tidy-crash||1|clang-tidy crashed;clang-tidy found problems
analyze.sh|cppcheck||1|error: a finding
analyze.sh|iwyu-output||1|include-what-you-use found problems
analyze.sh|iwyu-status||1|include-what-you-use found problems
analyze.sh|iwyu-static-status|includes|1|include-what-you-use found problems
analyze.sh|iwyu-output|includes|1|digest/a.cpp should add these lines
fuzz.sh|||0|== fuzz pattern for 20s;== fuzz trim for 20s;fuzzing found nothing
fuzz.sh|build||1|error: a finding
fuzz.sh|pattern trim||1|ERROR: AddressSanitizer: a finding;fuzzing found faults in: pattern trim
fuzz.sh|trim|5 pattern|0|fuzzing found nothing
fuzz.sh|pattern|5 pattern|1|fuzzing found faults in: pattern
package_check.sh|||0|== package check: cmake --install;== package check: a cross build;package check passed
package_check.sh|build||1|failed: cmake --build build-package
package_check.sh|copy||1|sha384sum is not a link of
package_check.sh|digest||1|md5sum does not digest as /usr/bin/md5sum
package_check.sh|extra-bin||1|build-package: bin holds more than the program
package_check.sh|manifest||1|build-package: install_manifest.txt misses files
package_check.sh|left||1|build-package: uninstall left: /
package_check.sh|left-dir||1|build-package: uninstall left lib/multisum
package_check.sh|names||1|build-package-cross: the names were not made by CMake
ROWS

# The build folders are the tree's, configured as each driver needs, and no
# scratch folder is left.
grep -q -- '^CC=clang CXX=clang++ .*-DMULTISUM_FUZZ=ON -DMULTISUM_BUILD_TESTS=ON' "$tree/build-tidy/configured" ||
  fail "analyze.sh configures: $(cat "$tree/build-tidy/configured")"
grep -q -- '^CC=clang CXX=clang++ .*-DMULTISUM_LINK=static' "$tree/build-tidy/static/configured" ||
  fail "analyze.sh configures the static build: $(cat "$tree/build-tidy/static/configured")"
grep -q -- '^CC=clang CXX=clang++ .*-DMULTISUM_FUZZ=ON' "$tree/build-fuzz/configured" ||
  fail "fuzz.sh configures: $(cat "$tree/build-fuzz/configured")"
[ -e "$tree/build-package/configured" ] && [ -e "$tree/build-package-cross/configured" ] ||
  fail "package_check.sh made no build folders in the tree"
run package_check.sh ''
[ -z "$(ls "$work/tmp")" ] || fail "package_check.sh left $(ls "$work/tmp")"

# include-what-you-use checks a header on its own only where it has no
# source of its own, and its findings are named relative to the tree.
run analyze.sh iwyu-output includes
grep -qx -- "--check_also=$tree/digest/alone.h" "$work/calls.iwyu" &&
  ! grep -q -e pair.h "$work/calls.iwyu" || fail "iwyu's headers: $(cat "$work/calls.iwyu")"
[[ $out != *"$tree/"* ]] || fail "iwyu's findings named by their full path: $out"

# A fuzz finding keeps its input and names the folder; a clean run keeps
# nothing unless asked to.
run fuzz.sh trim 5
compgen -G "$work/tmp/multisum-fuzz-*/trim/crash-1" >/dev/null && [[ $out == *"$work/tmp/multisum-fuzz-"*/trim/* ]] ||
  fail "the fuzz input is gone or unnamed: $(find "$work/tmp"): $out"
grep -q -- '-max_total_time=5 ' "$work/calls" || fail "fuzz.sh 5: $(cat "$work/calls")"
run fuzz.sh ''
[ -z "$(ls "$work/tmp")" ] || fail "a clean fuzz run left $(ls "$work/tmp")"
FUZZ_KEEP=1 run fuzz.sh ''
compgen -G "$work/tmp/multisum-fuzz-*/trim/new" >/dev/null && [[ $out == *"new inputs kept in $work/tmp/multisum-fuzz-"* ]] ||
  fail "FUZZ_KEEP=1 kept nothing: $out"

# Without include-what-you-use the check fails, saying what to install.
rm "$work/bin/iwyu_tool"
run analyze.sh '' includes
[ $? -eq 1 ] && [[ $out == *"iwyu_tool not found"* ]] || fail "no iwyu_tool: $out"

[ "$failures" -eq 0 ] && echo "stage drivers: all checks passed"
exit $((failures > 0))
