#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The install rules of a build tree, each case a promise: cmake --install
# into a scratch prefix (given on the command line, so the configured prefix
# and link mode do not matter), then the uninstall that the install left in
# that prefix, run with nothing from the build or source tree. A build
# configured with MULTISUM_INSTALL_RECORD=OFF (RECORD) makes neither the
# record nor the uninstall, and skips (77) the cases about them. The cases
# hold for whoever runs them; as root, the uninstall of `record` runs as
# another user too.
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
# $work/log; under the umask $mask when set.
install() {
  (umask "${mask:-$(umask)}" && "$cmake" --install "$build" --prefix "$1") >"$work/log" 2>&1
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
# A listing of every entry under DIR, by which any write there shows.
tree_state() { (cd "$1" && find . -printf '%p %y %m %i %s %T@ %C@ %l\n' | LC_ALL=C sort); }
# The record's paths, sorted; and whether it checks with coreutils.
recorded() { sed 's/^[0-9a-f]\{64\}  //' "$1/$record" | LC_ALL=C sort; }
record_checks() { (cd "$1" && sha256sum --quiet -c "$record") || fail "sha256sum -c $record fails in $1"; }
same_inode() { [ "$(stat -c %i "$1")" = "$(stat -c %i "$2")" ]; }
# recorded_and_removed_but PREFIX FILE...: after an install that found other
# files at some names, the record lists every other file and checks, and
# the uninstall leaves those files alone, with status 0.
recorded_and_removed_but() {
  local p=$1
  shift
  record_checks "$p"
  [ "$(files "$p" | grep -vxF -e "$record" "${@/#/-e}")" = "$(recorded "$p")" ] ||
    fail "the record and the installed files differ: $(recorded "$p")"
  uninstall "$p"
  expect_status 0 "uninstall"
  [ "$(files "$p")" = "$(printf '%s\n' "$@" | LC_ALL=C sort)" ] || fail "uninstall left: $(files "$p")"
}

# configure ARG...: configures $work/build from BUILD's source, compiler
# and generator, without the tests; status in $status, output in $work/log.
configure() {
  local source settings
  source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  settings=$(sed -n 's/^\(CMAKE_C_COMPILER\|CMAKE_CXX_COMPILER\|CMAKE_MAKE_PROGRAM\|CMAKE_TOOLCHAIN_FILE\|MULTISUM_CROSS_ARCH\):[A-Z]*=\(..*\)/-D\1=\2/p' "$build/CMakeCache.txt")
  # shellcheck disable=SC2086 # one setting a line, none with a space
  CMAKE_GENERATOR=$(sed -n 's/^CMAKE_GENERATOR:INTERNAL=//p' "$build/CMakeCache.txt") \
    "$cmake" -S "$source" -B "$work/build" $settings -DMULTISUM_BUILD_TESTS=OFF "$@" >"$work/log" 2>&1
  status=$?
}

if [ "$recording" = OFF ] && [ "$case" != path_max ] && [ "$case" != configure ] && [ "$case" != emulator ]; then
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
  # A fresh install, staged in a relative DESTDIR under Debian's umask for
  # users: every file it made is recorded, writable by its owner alone, the
  # record checks, the names are hard links off PATH; the uninstall, which
  # names neither the build nor the source tree, then leaves nothing, with
  # status 0. The program's own -install makes the names. As root, the
  # uninstall runs as the owner of the prefix, a user with no name.
  p=$work/stage/usr
  DESTDIR=stage mask=0002 install /usr
  expect_status 0 "install"
  [ "$(grep -c '<<===>>' "$work/log")" = 9 ] || fail "the program's own -install did not make the nine names"
  [ "$(LC_ALL=C sort "$build/install_manifest.txt")" = "$(recorded "$p" | sed 's|^|/usr/|')" ] ||
    fail "install_manifest.txt lists other paths than the record, without DESTDIR: $(cat "$build/install_manifest.txt")"
  [ -z "$(find "$p" -perm /022)" ] || fail "made writable by others: $(find "$p" -perm /022 -printf '%m %p\n')"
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
  if [ "$(id -u)" = 0 ]; then
    chmod 0755 "$work"
    chown -R 4321:4321 "$p"
    (cd / && setpriv --reuid=4321 --regid=4321 --clear-groups "$cmake" -P "$p/lib/multisum/uninstall.cmake") \
      >"$work/log" 2>&1
    status=$?
  else
    uninstall "$p"
  fi
  expect_status 0 "uninstall"
  left=$(find "$p" -mindepth 1 ! -path "$p/bin" ! -path "$p/lib" ! -path "$p/share" ! -path "$p/share/man" \
    ! -path "$p/share/man/man1" ! -path "$p/share/doc")
  [ -z "$left" ] || fail "uninstall left: $left"
  ;;
planted)
  # Record lines leading out of the prefix, each with its file's true
  # digest, lead nowhere; a changed program, a man page replaced by a
  # dangling link and documents reached through a symbolic link (to a path
  # ending as theirs does) are kept and named, with status non-zero, and no
  # folder is removed through a link.
  p=$work/prefix
  install "$p"
  expect_status 0 "install"
  mkdir outside
  echo mine >outside/FILE
  sum=$(sha256sum <outside/FILE | cut -d' ' -f1)
  printf '%s  %s\n' "$sum" ../outside/FILE "$sum" "$work/outside/FILE" "$sum" bin/../../outside/FILE \
    >>"$p/$record"
  echo "edited" >>"$p/bin/multisum"
  ln -sf "$work/nowhere" "$p/share/man/man1/multisum.1.gz"
  mv "$p/lib/multisum/bin" names
  mkdir -p "empty$p/lib/multisum/bin" "docs$p/share/doc"
  ln -s "$work/empty$p/lib/multisum/bin" "$p/lib/multisum/bin"
  mv "$p/share/doc/multisum" "docs$p/share/doc/"
  ln -s "$work/docs$p/share/doc/multisum" "$p/share/doc/multisum"
  uninstall "$p"
  expect_status nonzero "uninstall"
  [ "$(cat outside/FILE)" = mine ] || fail "a planted line removed outside/FILE"
  says "Ignoring a line of $p/$record that names no file an install makes: $sum  ../outside/FILE"
  says "Kept $p/bin/multisum"
  says "Kept $p/share/man/man1/multisum.1.gz"
  says "Kept $p/share/doc/multisum/copyright"
  [ "$(ls "docs$p/share/doc/multisum" | tr '\n' ' ')" = "changelog.gz copyright " ] ||
    fail "files reached through a link were removed: $(ls "docs$p/share/doc/multisum")"
  [ -d "empty$p/lib/multisum/bin" ] || fail "the empty folder that lib/multisum/bin led to was removed"
  [ "$(files "$p")" = "$(printf '%s\n' bin/multisum lib/multisum/bin share/doc/multisum share/man/man1/multisum.1.gz)" ] ||
    fail "uninstall left: $(files "$p")"
  ;;
untrusted)
  # Below a folder anyone may write without the sticky bit, the install and
  # the uninstall refuse before they touch anything, naming it; with the
  # sticky bit, as /tmp has, a folder of the user's below it is fine. One
  # record line leading nowhere, alone, still makes the uninstall fail.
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
  chmod 0777 sticky/prefix/share/man/man1
  uninstall "$work/sticky/prefix"
  expect_status nonzero "uninstall from a 0777 folder"
  says "Not trusting $work/sticky/prefix/share/man/man1: others than its owner may write in it"
  [ -e "sticky/prefix/bin/multisum" ] && [ -e "sticky/prefix/$record" ] || fail "the refused uninstall removed files"
  chmod 0755 sticky/prefix/share/man/man1
  mv "sticky/prefix/$record" saved
  uninstall "$work/sticky/prefix"
  expect_status nonzero "uninstall without the record"
  says "Nothing to uninstall: $work/sticky/prefix/$record is missing"
  mv saved "sticky/prefix/$record"
  echo "$(printf '0%.0s' {1..64})  etc/passwd" >>"sticky/prefix/$record"
  uninstall "$work/sticky/prefix"
  expect_status nonzero "uninstall with one line leading nowhere"
  says "ignored 1 line(s)"
  [ -z "$(files sticky/prefix)" ] || fail "uninstall left: $(files sticky/prefix)"
  ;;
group)
  # A folder its group may write is trusted when that group is its owner's
  # private group, as Debian gives each user: the owner is the group's only
  # member, by the group database or as primary group. getent answers from
  # the databases of each row here.
  mkdir -m 0775 home bin
  chmod 0775 home
  uid=$(id -u) gid=$(stat -c %g home)
  printf '#!/bin/sh\ndb=%s/$1\n[ $# = 1 ] && exec cat "$db"\nexec awk -F: -v k="$2" %s "$db"\n' \
    "$work" "'\$1 == k || \$3 == k'" >bin/getent
  chmod +x bin/getent
  me="me:x:$uid:$gid::/:/bin/sh" elsewhere="me:x:$uid:$((gid + 1))::/:/bin/sh"
  # passwd | group | expected status
  rows=("$me|me:x:$gid:|0" "$elsewhere|me:x:$gid:me|0" "$me|me:x:$gid:other|nonzero"
    "$me,other:x:$((uid + 1)):$gid::/:/bin/sh|me:x:$gid:|nonzero" "$elsewhere|g:x:$gid:|nonzero"
    "$me|g:x:$((gid + 1)):|nonzero" "$me|me:x:$gid:|0")
  for row in "${rows[@]}"; do
    IFS='|' read -r users groups expected <<<"$row"
    tr , '\n' <<<"$users" >passwd
    echo "$groups" >group
    before=$(tree_state home)
    PATH=$work/bin:$PATH install "$work/home/prefix"
    expect_status "$expected" "install with passwd $users, group $groups"
    if [ "$expected" != 0 ]; then
      says "Not trusting $work/home: others than its owner may write in it (drwxrwxr-x)"
      [ "$(tree_state home)" = "$before" ] || fail "the refused install changed home"
    fi
  done
  PATH=$work/bin:$PATH uninstall "$work/home/prefix"
  expect_status 0 "uninstall in a folder of the private group"
  # Anyone's folder above one of the private group stays refused.
  mkdir -m 0777 open && chmod 0777 open && mv home open
  PATH=$work/bin:$PATH install "$work/open/home/prefix"
  expect_status nonzero "install below a 0777 folder"
  says "Not trusting $work/open: others than its owner may write in it (drwxrwxrwx)"
  ;;
failed)
  # A fresh install that fails at the names: -install replaced no other
  # file, directory or link there, the install names each, the record holds
  # what it made, and the uninstall removes exactly that. One recorded file
  # changed since, alone, makes the uninstall fail.
  p=$work/prefix
  mkdir -p "$p/lib/multisum/bin/sha384sum"
  echo "another tool" >"$p/lib/multisum/bin/sha512sum"
  ln -s ../../../bin/multisum "$p/lib/multisum/bin/md5sum"
  install "$p"
  expect_status nonzero "install over another sha512sum"
  for name in sha512sum sha384sum md5sum; do
    says "$p/lib/multisum/bin/$name: another file is there (left alone)"
  done
  [ "$(cat "$p/lib/multisum/bin/sha512sum")" = "another tool" ] || fail "-install overwrote sha512sum"
  [ -L "$p/lib/multisum/bin/md5sum" ] || fail "-install replaced the link at md5sum"
  record_checks "$p"
  [ "$(files "$p" | grep -vxF -e "$record" -e lib/multisum/bin/sha512sum -e lib/multisum/bin/md5sum)" = "$(recorded "$p")" ] ||
    fail "the record and the installed files differ: $(recorded "$p")"
  cp "$p/bin/multisum" "$work/program" && echo "edited" >>"$work/program" && mv "$work/program" "$p/bin/multisum"
  uninstall "$p"
  expect_status nonzero "uninstall with an edited program"
  says "Kept 1 file(s)"
  [ "$(files "$p")" = "$(printf '%s\n' bin/multisum lib/multisum/bin/md5sum lib/multisum/bin/sha512sum)" ] ||
    fail "uninstall left: $(files "$p")"
  ;;
reinstall)
  # Over an earlier install of another program, a reinstall makes the names
  # afresh (those still holding the earlier program), keeps recorded what
  # stays as it was when it fails part way, stays removable, and writes
  # through no link planted beside its record or uninstall.
  p=$work/prefix
  install "$p"
  expect_status 0 "install"
  printf 'x' >>"$p/bin/multisum" # the earlier program, under every name
  earlier=$(sha256sum <"$p/bin/multisum" | cut -d' ' -f1)
  awk -v sum="$earlier" '$2 == "bin/multisum" || $2 ~ /^lib\/multisum\/bin\// { $0 = sum "  " $2 } 1' \
    "$p/$record" >"$work/earlier" && cp "$work/earlier" "$p/$record"
  record_checks "$p"
  rm "$p/lib/multisum/bin/sha512sum" "$p/lib/multisum/bin/sha384sum"
  echo "another tool" >"$p/lib/multisum/bin/sha512sum"
  mkdir "$p/lib/multisum/bin/sha384sum"
  echo "not a line of a record" >>"$p/$record"
  echo mine >"$work/mine"
  ln -s "$work/mine" "$p/$record.new"
  ln -s "$work/mine" "$p/lib/multisum/uninstall.cmake.new"
  install "$p"
  expect_status nonzero "reinstall over another sha512sum"
  says "$p/lib/multisum/bin/sha512sum: another file is there (left alone)"
  says "$p/lib/multisum/bin/sha384sum: another file is there (left alone)"
  [ "$(cat "$work/mine")" = mine ] || fail "a link beside the record was written through"
  for name in "${names[@]}"; do
    [ "$name" = sha512sum ] || [ "$name" = sha384sum ] && continue
    same_inode "$p/lib/multisum/bin/$name" "$p/bin/multisum" || fail "$name was not made afresh"
  done
  recorded_and_removed_but "$p" lib/multisum/bin/sha512sum
  [ -d "$p/lib/multisum/bin/sha384sum" ] || fail "the folder at sha384sum was removed"
  ;;
earlier)
  # Installs left by 1.0.0 (no record in the prefix: it stayed in the build
  # folder) and 1.1.0 (install_record.txt and its uninstall in
  # lib/multisum): the install refuses before writing, naming the command to
  # run first; after that command, or the removal by hand that
  # docs/install.md gives, the install works.
  docs=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")/docs/install.md
  by_hand=$(grep -m1 '^cd PREFIX && rm ' "$docs") || fail "$docs gives no removal by hand"
  layout() { # layout PREFIX VERSION
    mkdir -p "$1/bin" "$1/lib/multisum/bin" "$1/share/man/man1" "$1/share/doc/multisum"
    printf '#!/bin/sh\necho multisum %s\n' "$2" >"$1/bin/multisum"
    chmod 0755 "$1/bin/multisum"
    for name in "${names[@]}"; do ln "$1/bin/multisum" "$1/lib/multisum/bin/$name"; done
    for doc in man/man1/multisum.1.gz doc/multisum/changelog.gz doc/multisum/copyright; do
      echo "$2 $doc" >"$1/share/$doc"
    done
    [ "$2" = 1.0.0 ] && return
    for file in install_record.cmake file_facts.cmake install_record.txt; do echo "$2" >"$1/lib/multisum/$file"; done
    # Its uninstall, as far as its layout goes.
    printf 'file(REMOVE_RECURSE "${CMAKE_CURRENT_LIST_DIR}/../../%s")\n' bin/multisum share/man/man1/multisum.1.gz \
      share/doc/multisum lib/multisum >"$1/lib/multisum/uninstall.cmake"
  }
  for version in 1.0.0 1.1.0; do
    p=$work/$version
    layout "$p" "$version"
    before=$(tree_state "$p")
    install "$p"
    expect_status nonzero "install over $version"
    says "No install of multisum that this one can account for made these files: $p/"
    [ "$(tree_state "$p")" = "$before" ] || fail "the refused install over $version wrote"
    if [ "$version" = 1.0.0 ]; then
      says "cmake --build BUILD --target uninstall"
      (eval "${by_hand/PREFIX/\"$p\"}") || fail "the removal by hand failed: $by_hand"
    else
      says "Run first the earlier install's uninstall: cmake -P $p/lib/multisum/uninstall.cmake: nothing installed"
      "$cmake" -P "$p/lib/multisum/uninstall.cmake"
    fi
    install "$p"
    expect_status 0 "install after the earlier $version's uninstall"
  done
  # The removal by hand also clears 1.1.0's files.
  rm -r "$work/1.1.0" && layout "$work/1.1.0" 1.1.0
  (eval "${by_hand/PREFIX/\"$work/1.1.0\"}") || fail "the removal by hand failed: $by_hand"
  [ -z "$(files "$work/1.1.0")" ] || fail "the removal by hand left: $(files "$work/1.1.0")"
  ;;
other_list)
  # An earlier install whose list held files this one does not (names in
  # bin): the reinstall refuses before writing, naming them and the earlier
  # uninstall, which then removes them all.
  p=$work/prefix
  install "$p"
  expect_status 0 "install"
  sum=$(sha256sum <"$p/bin/multisum" | cut -d' ' -f1)
  for name in "${names[@]}"; do
    ln "$p/bin/multisum" "$p/bin/$name"
    echo "$sum  bin/$name" >>"$p/$record"
  done
  sed -i 's|^set(multisum_paths "|&bin/md5sum;bin/sha1sum;bin/sha256sum;bin/sha384sum;bin/sha512sum;bin/sha3sum224;bin/sha3sum256;bin/sha3sum384;bin/sha3sum512;|' \
    "$p/lib/multisum/uninstall.cmake"
  sum=$(sha256sum <"$p/lib/multisum/uninstall.cmake" | cut -d' ' -f1)
  sed -i "s|^[0-9a-f]*  lib/multisum/uninstall.cmake\$|$sum  lib/multisum/uninstall.cmake|" "$p/$record"
  record_checks "$p"
  before=$(tree_state "$p")
  install "$p"
  expect_status nonzero "reinstall over an install with names in bin"
  says "$p/bin/sha3sum512 (recorded, but this install would not record it)"
  says "Run first the earlier install's uninstall: cmake -P $p/lib/multisum/uninstall.cmake"
  [ "$(tree_state "$p")" = "$before" ] || fail "the refused reinstall wrote"
  uninstall "$p"
  expect_status 0 "the earlier uninstall"
  [ -z "$(files "$p")" ] || fail "the earlier uninstall left: $(files "$p")"
  ;;
path_max)
  # The longest path an install makes, with a ".new" beside it, is refused
  # at the system's limit, measured on the real path, and installed one byte
  # below it.
  limit=$(getconf PATH_MAX /)
  longest=$(sed -n 's/^set(multisum_paths "\(.*\)")$/\1/p' "$build/uninstall.cmake" | tr ';' '\n' | awk '
    length > n { n = length } END { print n + 4 }')
  real=$(pwd -P)
  deep_dir() { # deep_dir LENGTH: makes and prints a folder whose real path is LENGTH bytes
    local dir=$real/$1
    while [ ${#dir} -lt $(($1 - 60)) ]; do dir=$dir/$(printf 'd%.0s' {1..50}); done
    dir=$dir/$(printf "%0$(($1 - ${#dir} - 1))d" 0)
    mkdir -p "$dir" && echo "$dir"
  }
  deep=$(deep_dir $((limit - longest - 1)))
  ln -s "$deep" short
  install "$work/short"
  expect_status nonzero "install through the short link"
  says "past this system's limit of $limit (PATH_MAX)"
  [ -z "$(ls -A "$deep")" ] || fail "the refused install wrote: $(ls -A "$deep")"
  deep=$(deep_dir $((limit - longest - 2)))
  install "$deep"
  expect_status 0 "install one byte below the limit"
  [ "$recording" = OFF ] || record_checks "$deep"
  ;;
configure)
  # The names' directory must lie under the prefix.
  for dir in ../names lib/../../names /usr/bin lib/./bin 'my bin' bin; do
    configure -DMULTISUM_COMMAND_DIR="$dir"
    if [ "$dir" = bin ]; then
      expect_status 0 "configure with MULTISUM_COMMAND_DIR=bin"
    else
      expect_status nonzero "configure with MULTISUM_COMMAND_DIR=$dir"
      says "$dir/md5sum: an installed path must lie under the prefix"
    fi
  done
  ;;
emulator)
  # A cross build runs -install through its emulator, arguments and all.
  # When -install as a whole fails there, the install fails with its reason,
  # or with its status when it gave none; a word on its standard error alone
  # fails it too. With no emulator, CMake makes the names. The tree,
  # configured here as a cross build, gets the program and documents from
  # BUILD, which must be native for its program to run under the stand-in.
  grep -q '^CMAKE_TOOLCHAIN_FILE:' "$build/CMakeCache.txt" && exit 77
  # The stand-in logs its arguments and, as EMULATE asks, loses the
  # program's report to a full disk, with or without a word, or says one.
  cat >emulate <<'EOF'
#!/bin/sh
echo "$*" >>"$0.log"
shift
case $EMULATE in
full) exec "$@" >/dev/full ;;
mute) exec "$@" >/dev/full 2>/dev/null ;;
say) echo "a word from the emulator" >&2 ;;
esac
exec "$@"
EOF
  chmod +x emulate
  configure -DCMAKE_SYSTEM_NAME="$(uname -s)" "-DCMAKE_CROSSCOMPILING_EMULATOR=$work/emulate;--stand-in"
  expect_status 0 "configure a cross build with an emulator"
  cp "$build/multisum" build/ && cp "$build/packaging/multisum.1.gz" "$build/packaging/changelog.gz" build/packaging/
  build=$work/build
  install "$work/prefix"
  expect_status 0 "install"
  [ "$(cat emulate.log)" = "--stand-in $work/prefix/bin/multisum -install $work/prefix/lib/multisum/bin" ] ||
    fail "the install did not run -install through the emulator: $(cat emulate.log)"
  same_inode prefix/lib/multisum/bin/md5sum prefix/bin/multisum || fail "the names were not made"
  # mode | what the install says
  for row in "full|-install $work/fresh/lib/multisum/bin failed (1): write error:" \
    "mute|-install $work/fresh/lib/multisum/bin failed (1):" \
    "say|-install $work/fresh/lib/multisum/bin failed (0): a word from the emulator"; do
    EMULATE=${row%%|*} install "$work/fresh"
    expect_status nonzero "install with $row"
    says "${row#*|}"
    rm -rf fresh
  done
  runs=$(cat emulate.log)
  configure -DCMAKE_CROSSCOMPILING_EMULATOR=
  expect_status 0 "configure a cross build with no emulator"
  install "$work/plain"
  expect_status 0 "install of a cross build with no emulator"
  says "Cross-compiled, with no emulator to run it: CMake makes the command names"
  same_inode plain/lib/multisum/bin/sha3sum512 plain/bin/multisum || fail "CMake did not make the names"
  [ "$(cat emulate.log)" = "$runs" ] || fail "the install ran an emulator no longer set"
  ;;
*)
  echo "install_rules_test.sh: no case $case" >&2
  exit 2
  ;;
esac
[ $failures -eq 0 ] || exit 1
echo "PASS ($case)"
