#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/release_check.sh's checks of a release's packages (--files DIR),
# on small packages made here: a package with an install record or an
# uninstall, or a .deb without a Debian revision, fails.
# Usage: release_check_test.sh RELEASE_CHECK
set -uo pipefail

check=$1
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/check.sh
. "$(dirname "$0")/check.sh"

# release_check.sh --files, on small packages made here: a .deb and a
# static archive, each with the nine names as hard links. Rows: name|the
# .deb's version|a file added to the .deb|to the archive|what the failure
# names (nothing: it passes).
names='md5sum sha1sum sha256sum sha384sum sha512sum sha3sum224 sha3sum256 sha3sum384 sha3sum512'
# packages DIR VERSION IN_DEB IN_ARCHIVE: the two packages in DIR.
packages() {
  local root=$1.deb top=$1.tar/multisum-1.0.0-linux-amd64-static name path
  mkdir -p "$1" "$root/DEBIAN" "$root/usr/lib/multisum/bin" "$top/lib/multisum/bin" "$top/share/doc/multisum" \
    "$top/share/man/man1"
  printf '%s\n' "Package: multisum" "Version: $2" "Architecture: amd64" "Depends: libc6, libgcrypt20 (>= 1.10.0)" \
    "Maintainer: Release Check <release-check@example.net>" "Description: a test" >"$root/DEBIAN/control"
  install -D /dev/null "$root/usr/bin/multisum"
  install -D /dev/null "$top/bin/multisum"
  for name in $names; do
    ln "$root/usr/bin/multisum" "$root/usr/lib/multisum/bin/$name"
    ln "$top/bin/multisum" "$top/lib/multisum/bin/$name"
  done
  for path in share/doc/multisum/copyright share/doc/multisum/LICENSE share/man/man1/multisum.1.gz "$4"; do
    [ -z "$path" ] || install -m 644 -D /dev/null "$top/$path"
  done
  [ -z "$3" ] || install -m 644 -D /dev/null "$root/$3"
  dpkg-deb --root-owner-group -b "$root" "$1/multisum_$2_amd64.deb" >/dev/null &&
    tar -czf "$1/${top##*/}.tar.gz" --sort=name --owner=0 --group=0 -C "${top%/*}" "${top##*/}"
}
if command -v dpkg-deb >/dev/null; then
  while IFS='|' read -r name version in_deb in_archive expected; do
    (umask 022 && packages "$work/files-$name" "$version" "$in_deb" "$in_archive") || fail "$name: no packages made"
    out=$("$bash" "$check" --files "$work/files-$name" 2>&1)
    status=$?
    if [ -z "$expected" ]; then
      [ "$status" -eq 0 ] || fail "release_check.sh --files, $name: status $status: $out"
    else
      [ "$status" -ne 0 ] && grep -q "$expected" <<<"$out" || fail "release_check.sh --files, $name: status $status: $out"
    fi
  done <<'EOF_CASES'
good|1.0.0-1|||
record_in_deb|1.0.0-1|usr/lib/multisum/install.sha256||install record
uninstall_in_deb|1.0.0-1|usr/lib/multisum/uninstall.cmake||install record
record_in_archive|1.0.0-1||lib/multisum/install.sha256|install record
no_revision|1.0.0|||has no Debian revision
EOF_CASES
else
  echo "skipped: release_check.sh's checks of the packages (no dpkg-deb)"
fi

[ "$failures" -eq 0 ] && echo "release_check.sh --files: all checks passed"
exit $((failures > 0))
