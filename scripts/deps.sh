#!/usr/bin/env bash
# Makes sure the Debian packages that building and testing need are present.
# Usage: scripts/deps.sh [build|test]   (test adds the test-only tools)
# As root, missing packages are installed with apt-get; otherwise the exact
# command to run is printed and the script fails.
set -euo pipefail

want=(cmake g++ ninja-build libssl-dev libgtest-dev)
if [ "${1:-build}" = test ]; then
  # The man page check, and the peak-memory figure of the quick benchmark.
  want+=(groff-base time)
  # Fuzzing (libFuzzer comes with clang's runtime libraries) and static analysis.
  want+=(clang libclang-rt-14-dev clang-tidy cppcheck)
fi

missing=()
for pkg in "${want[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$pkg")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages: ${missing[*]}" >&2
  echo "Install them with:  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing missing packages: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
