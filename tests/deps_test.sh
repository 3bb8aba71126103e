#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/deps.sh must find what is missing by package and state, say it,
# then install it as root (naming it before apt-get starts) or print the one
# command that installs it, and write nothing in the clone; the lists of
# docs/testing.md and docs/packaging.md must be those of scripts/deps.list.
# dpkg-query, dpkg, apt-get, id and pkg-config are stand-ins here (apt and
# mmdebstrap refuse to run): dpkg's
# database is the file $work/status ("ii  PACKAGE ARCH" a line), which
# apt-get install adds to unless APT_BROKEN=yes.
# Usage: deps_test.sh PATH-TO-deps.sh
set -uo pipefail
unset DEBIAN_FRONTEND  # deps.sh must set it itself

root=$(cd "$(dirname "$1")/.." && pwd)
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree/scripts" "$work/stubs"
cp "$root/scripts/deps.sh" "$root/scripts/deps.list" "$tree/scripts/"
deps=$tree/scripts/deps.sh
cd "$work/stubs" || exit 1
printf '#!/bin/sh\ncat "%s/status"\n' "$work" >dpkg-query
printf '#!/bin/sh\necho "dpkg $*" >>"%s/calls"\ncase $1 in\n--print-architecture) echo amd64 ;;\n--print-foreign-architectures) printf "%%b" "${FOREIGN:-}" ;;\nesac\n' \
  "$work" >dpkg
cat >apt-get <<EOF
#!/bin/sh
echo "APT-GET \$*"
echo "apt-get \$*" >>"$work/calls"
[ "\$DEBIAN_FRONTEND" = noninteractive ] || { echo "apt-get: it may ask questions"; exit 1; }
[ "\${APT_BROKEN:-}" != yes ] || exit 0
for arg; do case \$arg in -*|install|update) ;; *:*) echo "ii  \${arg%:*} \${arg#*:}" ;; *) echo "ii  \$arg amd64" ;; esac; done >>"$work/status"
EOF
printf '#!/bin/sh\necho "${UID_STUB:-0}"\n' >id
printf '#!/bin/sh\necho "$0 $*" >>"%s/refused"\nexit 100\n' "$work" | tee apt >mmdebstrap
printf '#!/bin/sh\necho "${CRYPTO_LIBS:--lcrypto_-ldl}" | tr _ " "\n' >pkg-config
chmod +x ./*
cd "$work" || exit 1

# shellcheck source=tests/check.sh
. "$(dirname "$0")/check.sh"
# every MODE...: each package of every release for MODE, installed.
every() {
  local release
  for release in bookworm trixie sid; do "$bash" "$deps" --list "$release" "$@"; done |
    sort -u | sed 's/^\(.*\):\(.*\)$/ii  \1 \2/; /^ii /!s/.*/ii  & amd64/'
}
# run NAME ENV... -- ARGS...: deps.sh ARGS with the stand-ins and the ENV
# settings; its status in $status, its output (standard output and error, in
# order) in $work/NAME.out.
run() {
  local name=$1
  local -a envs=()
  shift
  while [ "$1" != -- ]; do envs+=("$1"); shift; done
  shift
  rm -f "$work/calls"
  env PATH="$work/stubs:$PATH" "${envs[@]}" "$bash" "$deps" "$@" >"$work/$name.out" 2>&1
  status=$?
}

# Rows: case|a sed script that makes the status file of one with everything|settings|arguments|status|a line
# the output must hold (grep -E)|what neither it nor the calls may hold.
all=$(every test)
while IFS='|' read -r name state envs args want word absent; do
  sed "$state" <<<"$all" >"$work/status"
  # shellcheck disable=SC2086 # the settings and arguments are words
  run "$name" UID_STUB=1000 $envs -- $args
  [ "$status" -eq "$want" ] || fail "$name: status $status, not $want: $(cat "$work/$name.out")"
  [ -z "$word" ] || grep -Eq -- "$word" "$work/$name.out" || fail "$name: no '$word' in: $(cat "$work/$name.out")"
  [ -z "$absent" ] || ! grep -Eq -- "$absent" "$work/$name.out" "$work/calls" 2>/dev/null ||
    fail "$name: '$absent' in: $(cat "$work/$name.out" "$work/calls" 2>/dev/null)"
done <<EOF_CASES
all here|||test|0||apt-get|sudo
gtest missing, not root|/ libgtest-dev /d||suite|1|^  sudo apt-get update && sudo apt-get install -y --no-install-recommends libgtest-dev$|^apt-get
gtest unpacked only|s/^ii  libgtest-dev /iU  libgtest-dev /||suite|1|install -y --no-install-recommends libgtest-dev$|
gtest removed, its settings kept|s/^ii  libgtest-dev /rc  libgtest-dev /||suite|1|install -y --no-install-recommends libgtest-dev$|
the build needs no gtest|/ libgtest-dev /d||build|0||libgtest-dev
nothing, not root|d||build|1|install -y --no-install-recommends cmake ninja-build pkgconf g\+\+ libssl-dev libgcrypt20-dev( zlib1g-dev libzstd-dev)?$|
a cross target, not root|||cross-test armhf|1|^  sudo dpkg --add-architecture armhf && sudo apt-get update && sudo apt-get install .* crossbuild-essential-armhf libssl-dev:armhf( zlib1g-dev:armhf libzstd-dev:armhf)? libgtest-dev:armhf libstdc\+\+6:armhf qemu-user-static$|
a known architecture||FOREIGN=armhf|cross armhf|1|^  sudo apt-get update && sudo apt-get install|add-architecture
libcrypto needs a library||CRYPTO_LIBS=-lcrypto_-lmultisumnosuch_-ldl|build|1|needs libmultisumnosuch\.a|
libcrypto needs one that is here||CRYPTO_LIBS=-lcrypto_-lssl_-ldl|build|0||needs
the chroots need no libcrypto|\$s/\$/\nii  mmdebstrap all/|CRYPTO_LIBS=-lcrypto_-lmultisumnosuch_-ldl|distro|0||needs
a cross build needs the target's|\$s/\$/\nii  crossbuild-essential-arm64 all\nii  libssl-dev arm64\nii  zlib1g-dev arm64\nii  libzstd-dev arm64/|CRYPTO_LIBS=-lcrypto_-lmultisumnosuch_-ldl|cross arm64|0||needs
no target|||cross|2|usage|
a stray target|||build i386|2|usage|
a target that is no architecture|||cross arm64el|2|usage|
EOF_CASES

# As root: the packages and why before apt-get starts, the architecture
# added, and a check after installing.
grep -v ' libgtest-dev ' <<<"$all" >"$work/status"
run root -- cross-test i386
[ "$status" -eq 0 ] || fail "as root: status $status: $(cat "$work/root.out")"
said=$(grep -n '^  libgtest-dev:i386 *cross-test$' "$work/root.out" | cut -d: -f1)
installed=$(grep -n '^APT-GET .*install .*libgtest-dev:i386' "$work/root.out" | cut -d: -f1)
[ -n "$said" ] && [ -n "$installed" ] && [ "$said" -lt "$installed" ] ||
  fail "as root: libgtest-dev:i386 and its need not said before apt-get installs it: $(cat "$work/root.out")"
grep -q '^dpkg --add-architecture i386$' "$work/calls" || fail "as root: i386 not added: $(cat "$work/calls")"
grep -q '^APT-GET .*install.* libgtest-dev ' "$work/root.out" ||
  fail "as root: the native libgtest-dev not installed beside the target's: $(cat "$work/root.out")"
grep -q '^apt-get .*update' "$work/calls" || fail "as root: no apt-get update: $(cat "$work/calls")"
grep -v ' cmake ' <<<"$all" >"$work/status"
run static CRYPTO_LIBS=-lcrypto_-lmultisumnosuch -- build
[ "$status" -ne 0 ] && grep -q 'needs libmultisumnosuch\.a' "$work/static.out" ||
  fail "as root, after installing: libcrypto's static link not checked: $(cat "$work/static.out")"
grep -v ' cmake ' <<<"$all" >"$work/status"
run broken APT_BROKEN=yes -- build
[ "$status" -ne 0 ] && grep -q 'still missing.*cmake' "$work/broken.out" ||
  fail "an install that gives nothing: status $status: $(cat "$work/broken.out")"
[ "$(ls -A "$tree")" = scripts ] || fail "deps.sh wrote in the clone: $(ls -A "$tree")"

# On this machine's release, its own lines too; without dpkg, no check.
release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
: >"$work/status"
run release UID_STUB=1000 -- test
grep -qx "  sudo apt-get update && sudo apt-get install -y --no-install-recommends $(
  "$bash" "$deps" --list "$release" test | paste -sd' ')" "$work/release.out" ||
  fail "not this machine's release ($release): $(cat "$work/release.out")"
mkdir "$work/no-dpkg"
ln -s /usr/bin/* /bin/* "$work/no-dpkg/" 2>/dev/null  # /bin may be /usr/bin
rm "$work/no-dpkg"/dpkg*
PATH=$work/no-dpkg "$bash" "$deps" test >"$work/no-dpkg.out" 2>&1 && [ ! -s "$work/no-dpkg.out" ] ||
  fail "without dpkg: status $?: $(cat "$work/no-dpkg.out")"

# What a chroot and each release get.
while IFS='|' read -r args want; do
  # shellcheck disable=SC2086 # the arguments are words
  got=$("$bash" "$deps" --list $args | tr '\n' ' ')
  [ "$got" = "$want " ] || fail "--list $args: '$got', not '$want '"
done <<'EOF_LISTS'
bookworm build|cmake ninja-build pkgconf g++ libssl-dev libgcrypt20-dev
trixie chroot|cmake ninja-build pkgconf g++ libssl-dev libgcrypt20-dev zlib1g-dev libzstd-dev libgtest-dev groff-base mandoc build-essential dpkg-dev debhelper lintian git
bookworm host|cmake ninja-build pkgconf g++ libssl-dev libgcrypt20-dev mmdebstrap lintian dpkg-dev
bookworm cross i386 arm64|cmake ninja-build pkgconf g++ libssl-dev libgcrypt20-dev crossbuild-essential-i386 crossbuild-essential-arm64 libssl-dev:i386 libssl-dev:arm64
EOF_LISTS

# docs/testing.md names what ./test.sh installs on a Debian 12 machine, and
# packaging.md's Build-Depends what building and the suite need on any release.
sorted() { tr ' ,' '\n\n' | sed '/^$/d' | LC_ALL=C sort -u | tr '\n' ' '; }
listed=$("$bash" "$deps" --list bookworm host | sorted)
documented=$(sed -n '/^## What `.\/test.sh` leaves/,/^## /p' "$root/docs/testing.md" |
  grep '^| [a-z]' | cut -d'|' -f3 | grep -o '`[^`]*`' | tr -d '`' | sorted)
[ "$listed" = "$documented" ] || fail "docs/testing.md names '$documented', scripts/deps.list '$listed'"
listed=$(for release in bookworm trixie sid; do "$bash" "$deps" --list "$release" suite; done | sorted)
build_depends() {  # build_depends FILE: the names of its Build-Depends field
  awk 'match($0, /^ *Build-Depends:/) { depth = RLENGTH - 14; print; next }
    depth != "" && match($0, /^ */) && RLENGTH > depth { print; next } { depth = "" }' "$1" |
    sed 's/([^)]*)//g; s/<[^>]*>//g; s/Build-Depends://' | sorted | sed 's/debhelper-compat //'
}
for file in docs/packaging.md packaging/debian/control; do
  documented=$(build_depends "$root/$file")
  [ "$listed" = "$documented" ] || fail "$file's Build-Depends name '$documented', scripts/deps.list '$listed'"
done

[ ! -e "$work/refused" ] || fail "apt or mmdebstrap ran: $(cat "$work/refused")"
[ "$failures" -eq 0 ] && echo "deps.sh: all checks passed"
exit $((failures > 0))
