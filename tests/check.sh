# SPDX-License-Identifier: Apache-2.0
# Sourced by the shell tests: fail MESSAGE says which check failed and counts
# it, and a test ends with exit $((failures > 0)).
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
