#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The install rules of a build tree, each case a promise: cmake --install
# into a scratch prefix (given on the command line, so the configured prefix
# and link mode do not matter), then the uninstall that the install left in
# that prefix, run with nothing from the build or source tree. A build
# configured with MULTISUM_INSTALL_RECORD=OFF (RECORD) makes neither the
# record nor the uninstall, and skips (77) the cases about them.
# Usage: install_rules_test.sh CMAKE BUILD_DIR RECORD CASE
set -uo pipefail
cmake=$1
build=$2
recording=$3
case=$4
work=$(mktemp -d)
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
cd "$work" || exit 1
names=(md5sum sha1sum sha256sum sha384sum sha512sum sha3sum224 sha3sum256 sha3sum384 sha3sum512)
record=lib/multisum/install.sha256

failures=0
fail() {
  echo "FAIL ($case): $*" >&2
  failures=$((failures + 1))
}

# install PREFIX / uninstall PREFIX: status in $status, both streams in
# $work/log.
install() {
  "$cmake" --install "$build" --prefix "$1" >"$work/log" 2>&1
  status=$?
}
uninstall() {
  (cd / && "$cmake" -P "$1/lib/multisum/uninstall.cmake") >"$work/log" 2>&1
  status=$?
}
# says TEXT: the output holds TEXT, however CMake wrapped its lines.
says() {
  tr -s '\n ' '  ' <"$work/log" | grep -qF -- "$(tr -s ' ' <<<"$1")" || fail "the output lacks \"$1\": $(head -c 3000 "$work/log")"
}
expect_status() { # expect_status 0|nonzero WHAT
  if { [ "$1" = 0 ] && [ $status -ne 0 ]; } || { [ "$1" != 0 ] && [ $status -eq 0 ]; }; then
    fail "$2: status $status, expected $1: $(head -c 3000 "$work/log")"
  fi
}
files() { (cd "$1" && find . ! -type d | sed 's|^\./||' | LC_ALL=C sort); }
# The record's paths, sorted; and whether it checks with coreutils.
recorded() { sed 's/^[0-9a-f]\{64\}  //' "$1/$record" | LC_ALL=C sort; }
record_checks() { (cd "$1" && sha256sum --quiet -c "$record") || fail "sha256sum -c $record fails in $1"; }
same_inode() { [ "$(stat -c %i "$1")" = "$(stat -c %i "$2")" ]; }
# recorded_and_removed_but_sha512sum PREFIX: after an install that found
# another file at sha512sum, the record lists every other file and checks,
# and the uninstall leaves that file alone.
recorded_and_removed_but_sha512sum() {
  record_checks "$1"
  [ "$(files "$1" | grep -vxF -e "$record" -e lib/multisum/bin/sha512sum)" = "$(recorded "$1")" ] ||
    fail "the record and the installed files differ: $(recorded "$1")"
  uninstall "$1"
  expect_status 0 "uninstall"
  [ "$(files "$1")" = lib/multisum/bin/sha512sum ] || fail "uninstall left: $(files "$1")"
}

if [ "$recording" = OFF ] && [ "$case" != path_max ]; then
  [ "$case" = record ] || exit 77
  install "$work/prefix"
  expect_status 0 "install"
  [ ! -e "$work/prefix/lib/multisum/install.sha256" ] && [ ! -e "$work/prefix/lib/multisum/uninstall.cmake" ] ||
    fail "an install with MULTISUM_INSTALL_RECORD=OFF made a record or an uninstall"
  same_inode "$work/prefix/lib/multisum/bin/md5sum" "$work/prefix/bin/multisum" || fail "the names were not made"
  exit $failures
fi

case $case in
record)
  # A fresh install: every file it made is recorded, the record checks, the
  # names are hard links off PATH; the uninstall, which names neither the
  # build nor the source tree, then leaves nothing, with status 0.
  p=$work/prefix
  install "$p"
  expect_status 0 "install"
  record_checks "$p"
  [ "$(files "$p" | grep -vxF "$record")" = "$(recorded "$p")" ] ||
    fail "the record and the installed files differ: $(files "$p") / $(recorded "$p")"
  [ "$(ls "$p/bin")" = multisum ] || fail "bin holds more than the program: $(ls "$p/bin")"
  for name in "${names[@]}"; do
    same_inode "$p/lib/multisum/bin/$name" "$p/bin/multisum" || fail "$name is no hard link of the program"
  done
  grep -q "^[0-9a-f]\{64\}  /\|DESTDIR\|$p" "$p/$record" && fail "the record holds an absolute path"
  grep -qF -e "$build" -e "$(cd "$build/.." && pwd)" "$p/lib/multisum/uninstall.cmake" &&
    fail "the uninstall names the build or source tree"
  uninstall "$p"
  expect_status 0 "uninstall"
  left=$(find "$p" -mindepth 1 ! -path "$p/bin" ! -path "$p/lib" ! -path "$p/share" ! -path "$p/share/man" \
    ! -path "$p/share/man/man1" ! -path "$p/share/doc")
  [ -z "$left" ] || fail "uninstall left: $left"
  ;;
planted)
  # Record lines leading out of the prefix, each with its file's true
  # digest, lead nowhere; an edited man page and documents reached through
  # a symbolic link are kept and named, with status non-zero.
  p=$work/prefix
  install "$p"
  expect_status 0 "install"
  mkdir outside
  echo mine >outside/FILE
  sum=$(sha256sum <outside/FILE | cut -d' ' -f1)
  printf '%s  %s\n' "$sum" ../outside/FILE "$sum" "$work/outside/FILE" "$sum" bin/../../outside/FILE \
    >>"$p/$record"
  echo "edited" >>"$p/share/man/man1/multisum.1.gz"
  mv "$p/share/doc/multisum" docs
  ln -s "$work/docs" "$p/share/doc/multisum"
  uninstall "$p"
  expect_status nonzero "uninstall"
  [ "$(cat outside/FILE)" = mine ] || fail "a planted line removed outside/FILE"
  says "Ignoring a line of $p/$record that names no file an install makes: $sum  ../outside/FILE"
  says "Kept $p/share/man/man1/multisum.1.gz"
  says "Kept $p/share/doc/multisum/copyright"
  [ "$(ls docs | tr '\n' ' ')" = "changelog.gz copyright " ] ||
    fail "files reached through a link were removed: $(ls docs)"
  [ -L "$p/share/doc/multisum" ] || fail "the link was removed"
  [ "$(files "$p")" = "$(printf '%s\n' share/doc/multisum share/man/man1/multisum.1.gz)" ] ||
    fail "uninstall left: $(files "$p")"
  ;;
untrusted)
  # Below a folder anyone may write without the sticky bit, the install and
  # the uninstall refuse before they touch anything, naming it; with the
  # sticky bit, as /tmp has, a folder of the user's below it is fine.
  mkdir -m 0777 open sticky
  chmod 0777 open
  chmod 1777 sticky
  install "$work/open/prefix"
  expect_status nonzero "install below a 0777 folder"
  says "Not trusting $work/open: others than its owner may write in it (drwxrwxrwx)"
  [ -z "$(ls -A open)" ] || fail "the refused install wrote: $(ls -A open)"
  # The same folder, on the way as spelled or as resolved.
  mkdir safe open/inner
  ln -s "$work/safe" open/link
  ln -s "$work/open/inner" inner
  for prefix in open/link/prefix inner/prefix; do
    install "$work/$prefix"
    expect_status nonzero "install into $prefix"
    says "Not trusting $work/open: others than its owner may write in it"
  done
  [ -z "$(ls -A safe)$(ls -A open/inner)" ] || fail "a refused install wrote in safe or open/inner"
  install "$work/sticky/prefix"
  expect_status 0 "install below a 1777 folder"
  chmod 0777 sticky/prefix/lib
  uninstall "$work/sticky/prefix"
  expect_status nonzero "uninstall below a 0777 folder"
  says "Not trusting $work/sticky/prefix/lib: others than its owner may write in it"
  [ -e "sticky/prefix/bin/multisum" ] && [ -e "sticky/prefix/$record" ] || fail "the refused uninstall removed files"
  ;;
failed)
  # A fresh install that fails at the names: -install replaced no other
  # file there, the install names it, the record holds what it made, and
  # the uninstall removes exactly that.
  p=$work/prefix
  mkdir -p "$p/lib/multisum/bin"
  echo "another tool" >"$p/lib/multisum/bin/sha512sum"
  install "$p"
  expect_status nonzero "install over another sha512sum"
  says "$p/lib/multisum/bin/sha512sum: another file is there (left alone)"
  [ "$(cat "$p/lib/multisum/bin/sha512sum")" = "another tool" ] || fail "-install overwrote sha512sum"
  recorded_and_removed_but_sha512sum "$p"
  ;;
reinstall)
  # Over an earlier install of another program, a reinstall makes the names
  # afresh (those still holding the earlier program), keeps recorded what
  # stays as it was when it fails part way, and stays removable.
  p=$work/prefix
  install "$p"
  expect_status 0 "install"
  printf 'x' >>"$p/bin/multisum" # the earlier program, under every name
  earlier=$(sha256sum <"$p/bin/multisum" | cut -d' ' -f1)
  awk -v sum="$earlier" '$2 == "bin/multisum" || $2 ~ /^lib\/multisum\/bin\// { $0 = sum "  " $2 } 1' \
    "$p/$record" >"$work/earlier" && cp "$work/earlier" "$p/$record"
  record_checks "$p"
  rm "$p/lib/multisum/bin/sha512sum"
  echo "another tool" >"$p/lib/multisum/bin/sha512sum"
  install "$p"
  expect_status nonzero "reinstall over another sha512sum"
  says "$p/lib/multisum/bin/sha512sum: another file is there (left alone)"
  for name in "${names[@]}"; do
    [ "$name" = sha512sum ] && continue
    same_inode "$p/lib/multisum/bin/$name" "$p/bin/multisum" || fail "$name was not made afresh"
  done
  recorded_and_removed_but_sha512sum "$p"
  ;;
path_max)
  # A short symbolic link to a directory whose real path is near the
  # system's limit: refused before anything is written.
  target=$(($(getconf PATH_MAX /) - 20))
  deep=$work
  while [ ${#deep} -lt $((target - 60)) ]; do deep=$deep/$(printf 'd%.0s' {1..50}); done
  deep=$deep/$(printf "%0$((target - ${#deep} - 1))d" 0)
  mkdir -p "$deep"
  ln -s "$deep" short
  install "$work/short"
  expect_status nonzero "install through the short link"
  says "PATH_MAX"
  [ -z "$(ls -A "$deep")" ] || fail "the refused install wrote: $(ls -A "$deep")"
  ;;
*)
  echo "install_rules_test.sh: no case $case" >&2
  exit 2
  ;;
esac
[ $failures -eq 0 ] || exit 1
echo "PASS ($case)"
