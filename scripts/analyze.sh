#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Static analysis of the whole tree: clang-tidy with the checks in
# .clang-tidy, cppcheck, then include-what-you-use. Any finding fails; a
# wrong one is suppressed where it occurs (NOLINT, cppcheck-suppress or an
# IWYU pragma), with a comment that says why.
# Usage: scripts/analyze.sh [includes]   (includes: only include-what-you-use)
# Environment: TIDY_BUILD_DIR (default build-tidy), TIDY_JOBS (default nproc).
set -euo pipefail
cd "$(dirname "$0")/.."

build=${TIDY_BUILD_DIR:-build-tidy}
jobs=${TIDY_JOBS:-$(nproc)}

# Configured only, never built: the compile commands are what the tools
# read. With clang and the fuzz targets on, they cover every source file but
# the digests on libcrypto, which only a static build has (the fuzz targets
# link shared): that one file is read from a static build of its own.
configure() {
  CC=clang CXX=clang++ cmake --fresh -S . -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=Release "${@:2}" >/dev/null
}
static=$build/static static_source=digest/hash_openssl.cpp
configure "$build" -DMULTISUM_FUZZ=ON -DMULTISUM_BUILD_TESTS=ON -DMULTISUM_BUILD_BENCH=ON
configure "$static" -DMULTISUM_LINK=static

# Every C and C++ file includes the header of each name it uses, so that it
# builds whatever the standard library's headers include of each other, and
# nothing it does not use. scripts/iwyu.imp maps what the tool gets wrong
# about the libraries' headers.
check_includes() {
  echo "== include-what-you-use"
  local tool args=() header status=0 findings
  tool=$(command -v iwyu_tool || command -v iwyu_tool.py) ||
    { echo "iwyu_tool not found: install include-what-you-use (scripts/deps.sh test)" >&2 && exit 1; }
  args=(-Xiwyu "--mapping_file=$PWD/scripts/iwyu.imp" -Xiwyu --no_fwd_decls -Xiwyu --error)
  # A header is checked along with its own source file; the few without one
  # are checked wherever they are included.
  while IFS= read -r header; do
    if [ ! -e "${header%.h}.cpp" ] && [ ! -e "${header%.h}.c" ]; then
      args+=(-Xiwyu "--check_also=$PWD/$header")
    fi
  done < <(find frontend digest install pathutil tests fuzz bench -name '*.h')
  "$tool" -p "$build" -j "$jobs" -o clang -- "${args[@]}" >"$build/iwyu.log" 2>&1 || status=$?
  "$tool" -p "$static" -o clang "$static_source" -- "${args[@]}" >>"$build/iwyu.log" 2>&1 || status=$?
  # Quiet when clean: only the findings, each once (a header is checked with
  # every source that includes it), named relative to the tree.
  findings=$(grep -v 'note: #includes/fwd-decls are correct' "$build/iwyu.log" |
    sed "s|^$PWD/||" | sort -u) || true
  if [ "$status" -ne 0 ] || [ -n "$findings" ]; then
    printf '%s\n' "$findings"
    echo "include-what-you-use found problems: add each header named, remove each superfluous" \
      "one; a wrong finding takes an IWYU pragma (full log: $build/iwyu.log)" >&2
    exit 1
  fi
  echo "include-what-you-use: clean"
}
if [ "${1:-}" = includes ]; then
  check_includes
  exit 0
fi

echo "== clang-tidy"
sources='/(frontend|digest|install|pathutil|tests|fuzz|bench)/'
if ! { run-clang-tidy -p "$build" -j "$jobs" -quiet "$sources" &&
  run-clang-tidy -p "$static" -quiet "/$static_source\$"; } >"$build/clang-tidy.log" 2>&1; then
  # A run that ends without a finding (a crash, say) shows its last lines.
  { grep -E -A3 'warning:|error:' "$build/clang-tidy.log" || tail -n 20 "$build/clang-tidy.log"; } |
    head -n 200
  echo "clang-tidy found problems (full log: $build/clang-tidy.log)" >&2
  exit 1
fi
echo "clang-tidy: clean"

echo "== cppcheck"
# The fault-classes of findings; the style class is a matter of taste.
# Newer cppcheck notes each file where it stopped following branches: a
# note, not a finding (cppcheck 2.10 has no option to follow them all).
# Quick enough to read the static build whole.
for dir in "$build" "$static"; do
  cppcheck --project="$dir/compile_commands.json" --library=googletest --library=openssl \
    --enable=warning,performance,portability --inline-suppr --error-exitcode=1 -q -j "$jobs" \
    --suppress=missingIncludeSystem --suppress=normalCheckLevelMaxBranches
done
echo "cppcheck: clean"

check_includes
