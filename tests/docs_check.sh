#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Checks that the commands shown in README.md and docs/*.md name only what
# exists in this tree: every script or file of the project that a code block
# (or an inline command) names, every `--target` of the build, every
# `-DNAME=` setting and `MULTISUM_NAME=` variable, every `--option` and the
# command word (`scripts/deps.sh suite`) given to one of the project's own
# scripts, and every file a code block names in a build folder
# (`build/packaging/multisum.1`). Also that each relative link resolves and
# that README.md links every file in docs/. A renamed script, dropped option
# or file the build no longer makes then fails here instead of in a
# reader's shell.
# Usage: tests/docs_check.sh [SOURCE_DIR]   (default: this script's project)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

problems=0
problem() {
  echo "docs_check: $*" >&2
  problems=$((problems + 1))
}

docs=(README.md docs/*.md)
cmake_files=$(find . -path ./build -prune -o -path './build-*' -prune -o \
  \( -name CMakeLists.txt -o -name '*.cmake' \) -print)

# The shell text of a document: its fenced code blocks, and its inline code
# spans that start with a path of the project (`scripts/x.sh --flag`).
commands_of() {
  awk '
    /^```/ { in_block = !in_block; next }
    in_block { print; next }
    {
      line = $0
      while (match(line, /`[^`]+`/)) {
        span = substr(line, RSTART + 1, RLENGTH - 2)
        if (span ~ /^(\.\/|scripts\/|bench\/|tests\/|cmake\/|packaging\/|fuzz\/)/) print span
        line = substr(line, RSTART + RLENGTH)
      }
    }' "$1"
}

# A word that names a file of the project, as opposed to one the reader
# makes (build dirs, placeholders, globs).
project_path() {
  [[ $1 =~ ^(\./[^/]+\.sh|(scripts|bench|tests|cmake|packaging|fuzz)/.*)$ ]] &&
    [[ $1 != *'<'* && $1 != *'*'* && $1 != *XXXX* ]]
}

targets=$(grep -ho -E 'add_(custom_target|executable|library)\([A-Za-z0-9_]+' $cmake_files |
  sed 's/.*(//' | sort -u)
known_target() {
  case $1 in all | install | clean | help) return 0 ;; esac
  grep -qx -- "$1" <<<"$targets"
}

known_setting() {
  [[ $1 == CMAKE_* || $1 == OPENSSL_* ]] || grep -qw -- "$1" $cmake_files
}

# Scripts of the project, for the variables they read and the files they make.
script_files=$(find . -path ./build -prune -o -path './build-*' -prune -o -path ./.git -prune -o \
  \( -name '*.sh' -o -name '*.py' \) -print)
known_variable() { grep -qw -- "$1" $cmake_files $script_files; }

# A file in a build folder is made by the build when its name is a target's
# or is written in a CMake file or a script (build/packaging/multisum.1).
made_by_build() {
  local name=${1##*/}
  known_target "$name" || grep -qF -- "$name" $cmake_files $script_files
}

check_command_line() {  # check_command_line DOC LINE
  local doc=$1 line=$2 word script='' previous='' arguments=0
  line=${line%%#*}
  for word in $line; do
    word=${word#\"} word=${word%\"} word=${word#\(} word=${word%\)} word=${word%;}
    [ -n "$script" ] && arguments=$((arguments + 1))
    if [[ -n $script && $arguments == 1 && $word =~ ^[a-z][a-z0-9-]*$ ]] && ! grep -qw -- "$word" "$script"; then
      problem "$doc: $script has no command $word"
    elif [[ $word =~ ^(MULTISUM_[A-Z0-9_]*)= ]] && ! known_variable "${BASH_REMATCH[1]}"; then
      problem "$doc: ${BASH_REMATCH[1]}: no such setting"
    elif [[ $word =~ ^build[^/]*/[^\<\*]+$ && $word != *XXXX* ]] && ! made_by_build "${word%/}"; then
      problem "$doc: $word: the build makes no ${word##*/}"
    elif project_path "$word"; then
      local path=${word%/}
      # A program of the build is named by its source's path less the suffix.
      if [ ! -e "$path" ] && ! compgen -G "$path.*" >/dev/null; then
        problem "$doc: names $word, which does not exist"
      elif [[ -f $path && ( $path == *.sh || $path == *.py || $path == bench/run* ) ]]; then
        script=$path arguments=0
      fi
    elif [[ $previous == --target ]] && ! known_target "$word"; then
      problem "$doc: --target $word: no such target"
    elif [[ $word =~ ^-D([A-Za-z_][A-Za-z0-9_]*)= ]] && ! known_setting "${BASH_REMATCH[1]}"; then
      problem "$doc: -D${BASH_REMATCH[1]}: no such setting"
    elif [[ -n $script && $word =~ ^(--[a-z][a-z0-9-]*) ]] &&
      ! grep -q -- "${BASH_REMATCH[1]}" "$script"; then
      problem "$doc: $script has no option ${BASH_REMATCH[1]}"
    fi
    case $word in '|' | '&&' | '||' | ';' | '>' | '<') script='' ;; esac
    previous=$word
  done
}

for doc in "${docs[@]}"; do
  while IFS= read -r line; do
    check_command_line "$doc" "$line"
  done < <(commands_of "$doc")
  # Relative links, from the document's own folder.
  while IFS= read -r target; do
    target=${target%%#*}
    [ -z "$target" ] || [ -e "$(dirname "$doc")/$target" ] ||
      problem "$doc: the link to $target leads nowhere"
  done < <(grep -o -E '\]\([^)]+\)' "$doc" | sed 's/^](//; s/)$//' | grep -v -E '^[a-z]+:')
done

for doc in docs/*.md; do
  grep -q "($doc)" README.md || problem "README.md does not link $doc"
done

if [ "$problems" -gt 0 ]; then
  echo "docs_check: $problems problem(s)" >&2
  exit 1
fi
echo "docs_check: the documents name only what exists"
