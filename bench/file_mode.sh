#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Times file mode against GNU coreutils on the same files:
#   multisum sha256sum FILE    vs  sha256sum FILE      (one large, cached file)
#   multisum md5sum FILE       vs  md5sum FILE
#   multisum sha256sum '*'     vs  sha256sum *         (many 1 KiB files; multisum
#                                                       expands the pattern itself)
# Output goes into a pipe, as it would in a script. The two sides run in
# alternation (A B A B ...) so that drift in machine load hits both alike;
# the figures are medians.
#
# Usage: bench/file_mode.sh [--quick] [--plain] [--size MIB] [--files N] [--reps N] [MULTISUM]
#   MULTISUM   the program to time (default: build/multisum in this repository)
#   --quick    small sizes and one repetition: proves the script works
#   --plain    time with bash and date even when hyperfine is installed
#   --size     size of the large file in MiB (default 512)
#   --files    number of small files (default 20000)
#   --reps     repetitions of each side (default 5)
# Builds nothing; needs only bash and coreutils (hyperfine is used if present).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
size_mib=512
files=20000
reps=5
plain=0
program="$repo/build/multisum"

while [ $# -gt 0 ]; do
  case $1 in
    --quick) size_mib=8 files=200 reps=1 ;;
    --plain) plain=1 ;;
    --size) size_mib=$2; shift ;;
    --files) files=$2; shift ;;
    --reps) reps=$2; shift ;;
    -h | --help) sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "$0"; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) program=$1 ;;
  esac
  shift
done

program=$(realpath "$program")
if [ ! -x "$program" ]; then
  echo "no program at $program: build it first, or pass its path" >&2
  exit 2
fi
use_hyperfine=0
if [ "$plain" = 0 ] && command -v hyperfine >/dev/null; then use_hyperfine=1; fi

work=$(mktemp -d "${TMPDIR:-/tmp}/multisum-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
export LC_ALL=C  # the shell sorts "*" by bytes, as multisum does

echo "preparing: one ${size_mib} MiB file, ${files} files of 1 KiB in $work" >&2
head -c "$((size_mib * 1024 * 1024))" /dev/urandom >"$work/large"
cat "$work/large" >/dev/null  # into the page cache: time digesting, not the disk
mkdir "$work/small"
head -c "$((files * 1024))" /dev/urandom >"$work/small.all"
(cd "$work/small" && split -b 1024 -a 6 -d ../small.all f)
rm "$work/small.all"

q_program=$(printf '%q' "$program")
q_work=$(printf '%q' "$work")

# Both sides must print the same thing, or the comparison means nothing.
check_same() {  # check_same COMMAND_A COMMAND_B
  if ! cmp -s <(bash -c "$1") <(bash -c "$2"); then
    echo "outputs differ: $1 / $2" >&2
    exit 1
  fi
}

median() {  # median NUMBERS...
  printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {
    print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

# Output goes into a pipe, as in a script, rather than to a terminal.
sink=" | cat >/dev/null"

# Runs COMMAND once in bash and prints its wall time in milliseconds.
time_once() {
  local start end
  start=$(date +%s%N)
  bash -c "$1"
  end=$(date +%s%N)
  awk -v ns="$((end - start))" 'BEGIN { printf "%.3f\n", ns / 1e6 }'
}

# Prints the median times in ms of COMMAND_A and COMMAND_B, run alternately.
time_pair() {  # time_pair COMMAND_A COMMAND_B
  local a=() b=() i csv
  if [ "$use_hyperfine" = 1 ]; then
    # One hyperfine call per round keeps the A B A B alternation; within a
    # round each side runs three times after a warm-up run.
    csv="$work/round.csv"
    for ((i = 0; i < reps; i++)); do
      # Its warnings about outliers are expected on a shared machine.
      if ! hyperfine --style none --warmup 1 --runs 3 --export-csv "$csv" \
        "$1$sink" "$2$sink" >/dev/null 2>"$work/hyperfine.err"; then
        cat "$work/hyperfine.err" >&2
        exit 1
      fi
      # Columns: command,mean,stddev,median,...; seconds.
      a+=("$(awk -F, 'NR == 2 { printf "%.3f", $4 * 1000 }' "$csv")")
      b+=("$(awk -F, 'NR == 3 { printf "%.3f", $4 * 1000 }' "$csv")")
    done
  else
    bash -c "$1$sink"  # warm-up
    bash -c "$2$sink"
    for ((i = 0; i < reps; i++)); do
      a+=("$(time_once "$1$sink")")
      b+=("$(time_once "$2$sink")")
    done
  fi
  echo "$(median "${a[@]}") $(median "${b[@]}")"
}

report() {  # report LABEL COMMAND_A COMMAND_B
  local times
  check_same "$2" "$3"
  times=$(time_pair "$2" "$3")
  # shellcheck disable=SC2086
  set -- "$1" $times
  awk -v label="$1" -v a="$2" -v b="$3" \
    'BEGIN { printf "%-32s %12.1f %14.1f %8.2f\n", label, a, b, (b > 0 ? a / b : 0) }'
}

echo "timing with $([ "$use_hyperfine" = 1 ] && echo hyperfine || echo 'bash and date'), $reps repetitions, medians in ms"
printf '%-32s %12s %14s %8s\n' "case" "multisum" "coreutils" "ratio"
report "sha256sum ${size_mib} MiB file" \
  "cd $q_work && $q_program sha256sum large" \
  "cd $q_work && sha256sum large"
report "md5sum ${size_mib} MiB file" \
  "cd $q_work && $q_program md5sum large" \
  "cd $q_work && md5sum large"
report "sha256sum ${files} x 1 KiB files" \
  "cd $q_work/small && $q_program sha256sum '*'" \
  "cd $q_work/small && sha256sum *"
