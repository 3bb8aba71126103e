#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the libFuzzer targets (clang, ASan, UBSan) and runs each for
# SECONDS over its seed corpus fuzz/corpus/<name>, new inputs going to a
# scratch corpus outside the tree; any crash, sanitizer report, leak or
# time-out fails and leaves its input there, whose path is printed.
# Usage: scripts/fuzz.sh [SECONDS] [TARGET...]   (default: 20 s; targets:
#        pattern options trim, all by default)
# Environment: FUZZ_BUILD_DIR (default build-fuzz), FUZZ_JOBS (build jobs,
# default nproc), FUZZ_KEEP=1 keeps the scratch corpus after a clean run.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(pattern options trim)
build=${FUZZ_BUILD_DIR:-build-fuzz}

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DMULTISUM_FUZZ=ON -DMULTISUM_BUILD_TESTS=OFF -DMULTISUM_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"${FUZZ_JOBS:-$(nproc)}" --target "${targets[@]/%/_fuzz}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/multisum-fuzz-XXXXXX")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for target in "${targets[@]}"; do
  echo "== fuzz $target for ${seconds}s"
  mkdir -p "$scratch/$target/new"
  # -timeout: one input taking this long is a hang; the matcher and the
  # parser are linear, so seconds mean a fault, not a slow machine.
  if ! "$build/fuzz/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -dict="fuzz/$target.dict" \
      -artifact_prefix="$scratch/$target/" \
      "$scratch/$target/new" "fuzz/corpus/$target" >"$scratch/$target/log" 2>&1; then
    tail -n 60 "$scratch/$target/log"
    echo "fuzz $target FAILED: the input is in $scratch/$target/ (crash-*, timeout-*, leak-*)" >&2
    failed+=("$target")
    continue
  fi
  grep -E '^(Done|stat::number_of_executed_units|stat::peak_rss_mb)' "$scratch/$target/log" || true
  echo "   new inputs: $(find "$scratch/$target/new" -type f | wc -l)"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
if [ -n "${FUZZ_KEEP:-}" ]; then
  echo "fuzzing found nothing; new inputs kept in $scratch/<target>/new"
else
  rm -rf "$scratch"
  echo "fuzzing found nothing"
fi
