#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Records this machine's packages (name, architecture, version and state)
# and dpkg's foreign architectures, and later fails (status 1), naming each
# difference, when they are not those recorded: ./test.sh installs what it
# needs first, and then nothing else may change here.
# Usage: scripts/host_packages.sh record FILE | check FILE WHAT
#   WHAT says, in the messages, what ran meanwhile.
set -euo pipefail

# Its status is dpkg's, also where errexit is off (as in an if).
packages() {
  dpkg-query -W -f='package ${binary:Package} ${Version} ${db:Status-Abbrev}\n' | LC_ALL=C sort &&
    dpkg --print-foreign-architectures | sed 's/^/foreign architecture /'
}
case ${1:-}:$# in
record:2) packages >"$2" ;;
check:3)
  [ -f "$2" ] || { echo "host_packages: no record $2" >&2; exit 1; }
  if changes=$(packages | diff "$2" -); then
    echo "host_packages: $3 left this machine's packages as they were"
  else
    echo "host_packages: $3 changed this machine's packages (< before, > after):" >&2
    grep '^[<>]' <<<"$changes" >&2
    exit 1
  fi
  ;;
*) echo "usage: $0 record FILE | check FILE WHAT" >&2; exit 2 ;;
esac
