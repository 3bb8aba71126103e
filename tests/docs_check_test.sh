#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The documents' command check: the project's own documents pass, and in a
# small made-up project each kind of stale command is caught, while the
# same commands with names that exist pass.
# Usage: tests/docs_check_test.sh CHECKER SOURCE_DIR
set -euo pipefail
checker=$(cd "$(dirname "$1")" && pwd)/${1##*/}
source_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# shellcheck source=tests/check.sh
. "$(dirname "$0")/check.sh"

# The project's own documents pass, the project found from the checker's
# own path when none is named.
out=$(cd "$scratch" && bash "$checker") && [[ $out == *"the documents name only what exists"* ]] ||
  fail "the project's own documents: $out"

# make_project COMMANDS: a tree with two scripts, a data file, one target,
# one setting and one guide; README.md shows COMMANDS in a code block.
make_project() {
  rm -rf "$scratch/p"
  mkdir -p "$scratch/p/scripts" "$scratch/p/docs"
  printf '#!/bin/sh\ncase $1 in --good | mode) ;; esac\necho "$MULTISUM_VARIABLE"\n' >"$scratch/p/scripts/ok.sh"
  printf 'import sys  # --flag\n' >"$scratch/p/scripts/tool.py"
  printf 'data\n' >"$scratch/p/scripts/data.txt"
  printf 'add_custom_target(real)\noption(MULTISUM_REAL "" ON)\nconfigure_file(a.in made.1)\n' \
    >"$scratch/p/CMakeLists.txt"
  printf '# guide\n' >"$scratch/p/docs/guide.md"
  printf '# p\n\nSee [the guide](docs/guide.md).\n\n```sh\n%s\n```\n' "$1" >"$scratch/p/README.md"
}

# A data file or a folder takes no commands or options of its own, nor does
# what follows "||".
good='scripts/ok.sh --good && cmake --build build --target real -DMULTISUM_REAL=ON && MULTISUM_VARIABLE=1 scripts/ok.sh mode && man build/made.1 build/real
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build --target install
scripts/tool.py --flag && cat scripts/data.txt nomode --bad && ls scripts/ nomode
scripts/ok.sh --good || ls --all'
make_project "$good"
bash "$checker" "$scratch/p" >/dev/null 2>&1 || fail "commands that exist were refused"

# Each row: a command in README.md's code block | what the check must say.
while IFS='|' read -r command expected; do
  make_project "$command"
  if out=$(bash "$checker" "$scratch/p" 2>&1); then
    fail "passed: $command"
  elif [[ $out != *"$expected"* ]]; then
    fail "$command: expected '$expected' in: $out"
  fi
done <<'ROWS'
scripts/gone.sh --good|names scripts/gone.sh, which does not exist
./missing.sh|names ./missing.sh, which does not exist
cmake --build build --target unreal|--target unreal: no such target
cmake -S . -B build -DMULTISUM_UNREAL=ON|-DMULTISUM_UNREAL: no such setting
scripts/ok.sh --bad|scripts/ok.sh has no option --bad
scripts/ok.sh nomode --good|scripts/ok.sh has no command nomode
scripts/tool.py --nope|scripts/tool.py has no option --nope
MULTISUM_UNKNOWN=1 scripts/ok.sh|MULTISUM_UNKNOWN: no such setting
man build/packaging/gone.1|build/packaging/gone.1: the build makes no gone.1
ROWS

make_project "$good"
printf 'Then run `scripts/gone.sh` as well.\n' >>"$scratch/p/docs/guide.md"
out=$(bash "$checker" "$scratch/p" 2>&1) && fail "a stale inline command passed" ||
  [[ $out == *"names scripts/gone.sh, which does not exist"* ]] || fail "stale inline command: $out"

make_project "$good"
printf 'See [nothing](nothing.md).\n' >>"$scratch/p/docs/guide.md"
out=$(bash "$checker" "$scratch/p" 2>&1) && fail "a dangling link passed" ||
  [[ $out == *"the link to nothing.md leads nowhere"* ]] || fail "dangling link: $out"

make_project "$good"
printf '# other\n' >"$scratch/p/docs/other.md"
out=$(bash "$checker" "$scratch/p" 2>&1) && fail "an unlinked guide passed" ||
  [[ $out == *"README.md does not link docs/other.md"* ]] || fail "unlinked guide: $out"

[ "$failures" -eq 0 ] || exit 1
echo "docs_check_test: passed"
