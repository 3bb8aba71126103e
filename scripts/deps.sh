#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes sure the Debian packages of scripts/deps.list for a need are installed
# and configured here. It names those missing, and their need, on standard
# error; then as root it installs them with apt-get (whose output goes to
# standard output), or else prints the one command that does and fails.
# Without dpkg (not Debian) it checks nothing: the build says what it lacks.
# Usage: scripts/deps.sh build|suite|test|distro|chroot|host
#        scripts/deps.sh cross|cross-test ARCH...     ARCH: i386, armhf, arm64
#        scripts/deps.sh --list RELEASE NEED [ARCH...]   (the packages, one a line)
set -euo pipefail

usage() {
  echo "usage: $0 [--list RELEASE] build|suite|test|distro|chroot|host|cross ARCH...|cross-test ARCH..." >&2
  exit 2
}
list_for=
if [ "${1:-}" = --list ]; then
  [ $# -ge 3 ] || usage
  list_for=$2
  shift 2
fi
release=${list_for:-$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}" || :)}
mode=${1:-build}
archs=("${@:2}")
# Each need, with those it builds on.
case $mode in
build | distro) needs=$mode ;;
suite | test | chroot) needs="build suite $mode" ;;
host) needs="build distro host" ;;
cross) needs="build cross" ;;
cross-test) needs="build suite cross cross-test" ;;
*) usage ;;
esac
[[ $mode == cross* ]] && [ ${#archs[@]} -gt 0 ] || [[ $mode != cross* && ${#archs[@]} -eq 0 ]] || usage
for arch in "${archs[@]}"; do [[ $arch =~ ^(i386|armhf|arm64)$ ]] || usage; done

# The packages of the needs on this release, one "PACKAGE NEED" a line.
wanted=$(awk -v needs=" $needs " -v release="$release" -v archs="${archs[*]}" '
  /^#/ || NF == 0 { next }
  {
    n = split($1, key, "@")
    if (!index(needs, " " key[1] " ") || (n > 1 && key[2] != release)) next
    for (i = 2; i <= NF; i++) {
      if ($i !~ /{arch}/) { if (!seen[$i]++) print $i, key[1]; continue }
      for (j = 1; j <= split(archs, a, " "); j++) {
        p = $i; sub(/{arch}/, a[j], p); if (!seen[p]++) print p, key[1]
      }
    }
  }' "$(dirname "$0")/deps.list")
if [ -n "$list_for" ]; then
  [ -z "$wanted" ] || cut -d' ' -f1 <<<"$wanted"
  exit 0
fi
command -v dpkg-query >/dev/null || exit 0

# The wanted lines whose package is not installed and configured ("ii"); one
# of this machine's architecture (or "all") needs no ":ARCH".
missing() {
  # shellcheck disable=SC2046 # one word a package
  awk 'FILENAME != "-" { have[$1]; next } !($1 in have)' <(
    dpkg-query -W -f='${db:Status-Abbrev} ${Package} ${Architecture}\n' $(cut -d' ' -f1 <<<"$wanted") 2>/dev/null |
      awk -v native="$(dpkg --print-architecture)" '$1 == "ii" {
        print $2 ":" $3; if ($3 == native || $3 == "all") print $2 }'
  ) - <<<"$wanted"
}

# Each library of libcrypto's static link (pkg-config --static) needs its
# static archive: a release whose OpenSSL names a new one needs its package.
static_archives() {
  local flag
  [[ $mode != distro && $mode != cross* ]] && command -v pkg-config >/dev/null || return 0
  for flag in $(pkg-config --static --libs-only-l libcrypto 2>/dev/null); do
    [[ $flag =~ ^-l(crypto|dl|pthread|m|rt|c)$ ]] || compgen -G "/usr/lib/*/lib${flag#-l}.a" >/dev/null || {
      echo "deps.sh: libcrypto's static link needs lib${flag#-l}.a: add its package to scripts/deps.list (build@$release)" >&2
      return 1
    }
  done
}

lack=$(missing)
[ -n "$lack" ] || { static_archives; exit 0; }
read -ra packages <<<"$(cut -d' ' -f1 <<<"$lack" | tr '\n' ' ')"
# Each foreign architecture that a package names and dpkg does not know yet.
mapfile -t foreign < <(printf '%s\n' "${packages[@]}" | sed -n 's/.*://p' | sort -u |
  grep -vxF -f <(dpkg --print-architecture; dpkg --print-foreign-architectures) || :)
echo "deps.sh: scripts/deps.sh $mode${archs[*]:+ ${archs[*]}} needs these Debian packages, which are missing (the need of each, from scripts/deps.list):" >&2
awk '{ printf "  %-26s %s\n", $1, $2 }' <<<"$lack" >&2
if [ "$(id -u)" -ne 0 ]; then
  line=
  for arch in "${foreign[@]}"; do line+="sudo dpkg --add-architecture $arch && "; done
  echo "Install them with (or run this as root, which installs them itself):" >&2
  echo "  ${line}sudo apt-get update && sudo apt-get install -y --no-install-recommends ${packages[*]}" >&2
  exit 1
fi
echo "deps.sh: installing them with apt-get (from the Debian archive; a minute or more)" >&2
for arch in "${foreign[@]}"; do dpkg --add-architecture "$arch"; done
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=900 update -qq 2>&1
apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${packages[@]}" 2>&1
lack=$(missing)
[ -z "$lack" ] || { echo "deps.sh: still missing after apt-get install: $(cut -d" " -f1 <<<"$lack" | paste -sd" ")" >&2; exit 1; }
static_archives
