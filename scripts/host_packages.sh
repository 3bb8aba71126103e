#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Records this machine's packages (name, architecture, version and state)
# and dpkg's foreign architectures, and later says whether they changed:
# ./test.sh installs what it needs first, and then nothing else may change
# here (the cross builds have their own chroot).
# Usage: scripts/host_packages.sh record FILE
#        scripts/host_packages.sh check FILE WHAT
#   check fails (status 1), naming each difference, when the packages or
#   the architectures are not those recorded in FILE; WHAT says what ran
#   meanwhile.
set -euo pipefail

usage() {
  echo "usage: $0 record FILE | check FILE WHAT" >&2
  exit 2
}

# The state of dpkg here, one line each, sorted.
packages() {
  dpkg-query -W -f='package ${binary:Package} ${Version} ${db:Status-Status}\n' | LC_ALL=C sort
  dpkg --print-foreign-architectures | sed 's/^/foreign architecture /'
}

case ${1:-} in
record)
  [ $# -eq 2 ] || usage
  packages >"$2"
  ;;
check)
  [ $# -eq 3 ] || usage
  [ -f "$2" ] || {
    echo "host_packages: no record $2" >&2
    exit 1
  }
  status=0
  changes=$(packages | diff "$2" -) || status=$?
  if [ $status -eq 0 ]; then
    echo "host_packages: $3 left this machine's packages as they were"
    exit 0
  fi
  echo "host_packages: $3 changed this machine's packages (< before, > after):" >&2
  grep '^[<>]' <<<"$changes" >&2 || echo "$changes" >&2
  exit 1
  ;;
*) usage ;;
esac
