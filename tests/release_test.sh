#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/release.sh must refuse the placeholder identity of a plain build,
# naming each setting, and a changelog with an Unreleased section, naming the
# fix; keep the settings of gzip, tar, the compiler, CMake and the like in
# the environment from its tools (ccache's too); make every cross archive as
# root, in the cross chroot, and otherwise those whose cross compiler is here
# (--host), and the .deb as root only; date it by the commit unless given
# SOURCE_DATE_EPOCH; write only into a new or empty folder, 0644 files
# whatever the caller's umask; release an extracted release tarball (no
# .git) as the commit it was made of; and sign SHA256SUMS when given a key,
# and only then. CMake, the .deb's build and the cross builds are stand-ins
# here that make empty release files; gzip and tar are the real ones behind
# stand-ins that log what they find in the environment. The sources are a
# small tree made here, first as a git clone.
# Usage: release_test.sh SOURCE-DIR
set -uo pipefail

source_dir=$1
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
stubs=$work/stubs
mkdir "$stubs"
variables='CCACHE_[A-Z_]*|GZIP|TAR_OPTIONS|TAPE|POSIXLY_CORRECT|XZ_OPT|XZ_DEFAULTS|ZSTD_CLEVEL|ZSTD_NBTHREADS|DPKG_DEB_[A-Z_]*|CMAKE_[A-Z_]*|DESTDIR|CC|CXX|CFLAGS|CXXFLAGS|CPPFLAGS|LDFLAGS|PKG_CONFIG_[A-Z_]*|OPENSSL_ROOT_DIR|LD_RUN_PATH'
log_env="env | grep -E '^($variables)=' >>'$work/env.log'
env | grep '^SOURCE_DATE_EPOCH=' >>'$work/epoch.log'"
for tool in gzip tar; do
  printf '#!/bin/sh\n%s\nexec %s "$@"\n' "$log_env" "$(command -v $tool)" >"$stubs/$tool"
done
printf '#!/bin/sh\nexec "$@"\n' >"$work/program"
chmod +x "$work/program"
# cmake --build DIR --target static_archive makes the archive and a program
# that runs its operands as a command (sha256sum FILE... for the sums).
cat >"$stubs/cmake" <<STUB
#!/bin/sh
$log_env
[ -z "\${FAKE_CMAKE_FAILS:-}" ] || { echo "cmake failed here"; exit 1; }
[ "\$1" = --build ] || { echo "\$*" >>"$work/configure.log"; exit 0; }
mkdir -p "\$2"
if [ "\$4" = static_archive ]; then
  : >"\$2/multisum-1.0.0-linux-amd64-static.tar.gz"
  cp "$work/program" "\$2/multisum"
fi
STUB
# The user's id is FAKE_UID's (default 0, root); a cross compiler for arm64
# is here.
printf '#!/bin/sh\n[ "$1" = -u ] && echo "${FAKE_UID:-0}" || exec %s "$@"\n' "$(command -v id)" >"$stubs/id"
printf '#!/bin/sh\n' >"$stubs/aarch64-linux-gnu-g++"
chmod +x "$stubs"/*

# shellcheck source=tests/check.sh
. "$(dirname "$0")/check.sh"

# The tree: what release.sh runs, and a cross.sh standing in for the cross
# builds of any cross compiler the machine has.
tree=$work/src
mkdir -p "$tree/scripts" "$tree/packaging"
cp "$source_dir/scripts/release.sh" "$source_dir/scripts/source.sh" "$tree/scripts/"
# git archive fills in the commit line: in a release tarball the source's
# own file holds its commit already, so the line is written afresh.
{
  grep '^#' "$source_dir/packaging/commit"
  echo '$Format:%H %ct$'
} >"$tree/packaging/commit"
cp "$source_dir/.gitattributes" "$source_dir/.gitignore" "$tree/"
echo 'project(multisum VERSION 1.0.0 LANGUAGES CXX)' >"$tree/CMakeLists.txt"
printf '# Changelog\n\n## 1.0.0 - 2023-11-14\n\n- First release.\n' >"$tree/CHANGELOG.md"
printf '#!/bin/sh\necho "$*" >>"%s"\ncd "$(dirname "$0")/.." && mkdir -p "build-$1" && : >"build-$1/multisum-1.0.0-linux-$1-static.tar.gz"\n' \
  "$work/cross.log" >"$tree/scripts/cross.sh"
printf '#!/bin/sh\n%s\nprintf "%%s\\n" "$@" >"%s"\n: >"$1/multisum_1.0.0-1_amd64.deb"\n' \
  "$log_env" "$work/deb.log" >"$tree/packaging/deb_build.sh"
chmod +x "$tree/scripts/cross.sh" "$tree/packaging/deb_build.sh"
settings=(-DMULTISUM_AUTHOR_WEBSITE=https://release-test.example.net -DMULTISUM_AUTHOR_QQ:STRING=30000
  -DMULTISUM_AUTHOR_EMAIL=release-test@example.net "-DMULTISUM_MAINTAINER=Release Test <release-test@example.net>")

# run NAME TREE ARGS...: runs TREE's release.sh into $work/NAME with ARGS
# and the settings in run_env, under umask 077, leaving the status in
# $status, standard output in $work/NAME.out and standard error in
# $work/NAME.err.
run_env=()
run() {
  local name=$1 dir=$2
  shift 2
  rm -rf "$work/env.log" "$work/epoch.log" "$work/cross.log" "$work/deb.log" "$work/configure.log" "$work/tmp"
  mkdir "$work/tmp"
  (umask 077 && env -u SOURCE_DATE_EPOCH PATH="$stubs:$PATH" TMPDIR="$work/tmp" "${run_env[@]}" "$bash" "$dir/scripts/release.sh" \
    "$work/$name" "$@" >"$work/$name.out" 2>"$work/$name.err")
  status=$?
}

# A release from a clone, with the tools' settings in the environment.
git -C "$tree" init -q
git -C "$tree" add -A
GIT_COMMITTER_DATE='@1700000000 +0000' GIT_AUTHOR_DATE='@1700000000 +0000' \
  git -C "$tree" -c user.name=test -c user.email=test@example.net commit -q -m test
commit=$(git -C "$tree" rev-parse HEAD)

# Without settings, or with a placeholder value given, release.sh names
# each setting still to give, and makes nothing. Rows: name|the settings
# named|the arguments, separated by ";".
all='MULTISUM_AUTHOR_WEBSITE MULTISUM_AUTHOR_QQ MULTISUM_AUTHOR_EMAIL MULTISUM_MAINTAINER'
while IFS='|' read -r name missing args; do
  IFS=';' read -ra args <<<"$args"
  run "$name" "$tree" "${args[@]}"
  [ "$status" -ne 0 ] && grep -q "must not carry a plain build's placeholders" "$work/$name.err" ||
    fail "$name: status $status: $(cat "$work/$name.err")"
  [ ! -e "$work/$name" ] || fail "$name: the output folder was made"
  for setting in $all; do
    if [[ " $missing " == *" $setting "* ]]; then
      grep -q -- "-D$setting=" "$work/$name.err" || fail "$name: $setting not named: $(cat "$work/$name.err")"
    elif grep -q -- "-D$setting=" "$work/$name.err"; then
      fail "$name: $setting named, though given"
    fi
  done
done <<EOF_CASES
none|$all|
placeholders|MULTISUM_AUTHOR_WEBSITE MULTISUM_AUTHOR_EMAIL MULTISUM_MAINTAINER|-DMULTISUM_AUTHOR_WEBSITE=https://www.example.org;-DMULTISUM_AUTHOR_QQ=123;-DMULTISUM_AUTHOR_EMAIL:STRING=maker@example.org;-DMULTISUM_MAINTAINER=multisum maker <a@b.c>
maintainer|MULTISUM_MAINTAINER|-DMULTISUM_AUTHOR_WEBSITE=https://a.b;-DMULTISUM_AUTHOR_QQ=1;-DMULTISUM_AUTHOR_EMAIL=a@b.c
EOF_CASES

# Without any argument, too, and without making build-release.
(cd / && env -u SOURCE_DATE_EPOCH PATH="$stubs:$PATH" "$bash" "$tree/scripts/release.sh") >/dev/null 2>"$work/bare.err"
grep -q -- '-DMULTISUM_AUTHOR_WEBSITE=' "$work/bare.err" && [ ! -e "$tree/build-release" ] ||
  fail "no arguments: $(cat "$work/bare.err")"

# TAPE would send the tar of a release tarball's sources elsewhere than to
# standard output.
hostile=(GZIP=--rsyncable TAR_OPTIONS=--hard-dereference TAPE="$work/tape" POSIXLY_CORRECT=1 XZ_OPT=-0
  ZSTD_CLEVEL=1 DPKG_DEB_COMPRESSOR_TYPE=gzip DPKG_DEB_COMPRESSOR_LEVEL=1 CMAKE_INSTALL_MODE=SYMLINK
  DESTDIR=/nonexistent CC=nonexistent-cc CXX=nonexistent-c++ CFLAGS=-O0 CXXFLAGS=-fno-omit-frame-pointer
  CPPFLAGS=-DX=1 LDFLAGS=-Wl,-z,norelro CMAKE_TOOLCHAIN_FILE=/nonexistent CMAKE_BUILD_TYPE=Debug
  PKG_CONFIG_PATH=/nonexistent OPENSSL_ROOT_DIR=/nonexistent LD_RUN_PATH=/nonexistent
  CCACHE_DIR=/nonexistent CCACHE_PREFIX=/nonexistent)
run_env=("${hostile[@]}")
run clone "$tree" "${settings[@]}"
[ "$status" -eq 0 ] || fail "release from the clone: status $status: $(cat "$work/clone.err")"
[ ! -s "$work/env.log" ] || fail "the release's tools saw: $(sort -u "$work/env.log" | tr '\n' ' ')"
# As root, every cross archive, built in the cross chroot (no --host).
cross_archives() { ls "$work/$1" | grep -E -- '-linux-(i386|armhf|arm64)-static' | tr '\n' ' '; }
[ "$(cross_archives clone)" = "multisum-1.0.0-linux-arm64-static.tar.gz multisum-1.0.0-linux-armhf-static.tar.gz multisum-1.0.0-linux-i386-static.tar.gz " ] &&
  [ "$(cut -d' ' -f1-2 "$work/cross.log" | tr '\n' ' ')" = "i386 --archive armhf --archive arm64 --archive " ] &&
  ! grep -q -- --host "$work/cross.log" ||
  fail "as root: the cross archives $(cross_archives clone), made by: $(cat "$work/cross.log")"
[ "$(sort -u "$work/epoch.log")" = SOURCE_DATE_EPOCH=1700000000 ] ||
  fail "release from the clone: not dated by the commit: $(sort -u "$work/epoch.log")"
# As root, the .deb, built with the settings; every file 0644, every folder
# 0755, whatever the caller's umask.
[ -e "$work/clone/multisum_1.0.0-1_amd64.deb" ] && [ "$(tail -n +2 "$work/deb.log")" = "$(printf '%s\n' "${settings[@]}")" ] ||
  fail "as root: no .deb, or not made with the settings: $(cat "$work/deb.log")"
# The files, each named on standard output; the builds' scratch folder
# gone; the static build configured with the settings, no tests; no word
# of a tarball or of changes left out.
[ "$(ls "$work/clone" | tr '\n' ' ')" = "SHA256SUMS SHA512SUMS multisum-1.0.0-linux-amd64-static.tar.gz multisum-1.0.0-linux-arm64-static.tar.gz multisum-1.0.0-linux-armhf-static.tar.gz multisum-1.0.0-linux-i386-static.tar.gz multisum-1.0.0.tar.gz multisum_1.0.0-1_amd64.deb " ] ||
  fail "release from the clone: the files $(ls "$work/clone" | tr '\n' ' ')"
[ "$(sed 1d "$work/clone.out" | sed '$d' | sort)" = "$(ls "$work/clone")" ] &&
  [ "$(sed -n '1p;$p' "$work/clone.out" | cut -d'(' -f1)" = "== multisum 1.0.0, commit $commit, SOURCE_DATE_EPOCH=1700000000
== release in $work/clone " ] || fail "release from the clone: its output: $(cat "$work/clone.out")"
[ -z "$(ls -A "$work/tmp")" ] || fail "release from the clone: left in TMPDIR: $(ls -A "$work/tmp")"
grep -q -- '-DMULTISUM_BUILD_TESTS=OFF .*-DMULTISUM_LINK=static .*-DMULTISUM_MAINTAINER=Release Test' "$work/configure.log" ||
  fail "the static build's configure: $(cat "$work/configure.log")"
[ ! -s "$work/clone.err" ] || fail "release from the clone: it said: $(cat "$work/clone.err")"
modes=$(find "$work/clone" \( -type f ! -perm 0644 \) -o \( -type d ! -perm 0755 \))
[ -z "$modes" ] || fail "under umask 077, not 0644 or 0755: $modes"
archive=$work/clone/multisum-1.0.0.tar.gz
[ "$(tar -xzOf "$archive" multisum-1.0.0/packaging/commit | grep -v '^#')" = "$commit 1700000000" ] ||
  fail "the source archive does not name its commit: $(tar -xzOf "$archive" multisum-1.0.0/packaging/commit)"

# Not as root, only the cross archives whose compiler is here, built here.
# A change not committed is named, and left out; MULTISUM_RELEASE_WORK
# keeps the builds, in a new folder only.
echo changed >>"$tree/.gitignore"
run_env=(FAKE_UID=1000 SOURCE_DATE_EPOCH=1600000000 MULTISUM_RELEASE_WORK="$work/kept")
run user "$tree" "${settings[@]}"
git -C "$tree" checkout -q .gitignore
[ "$status" -eq 0 ] || fail "not as root: status $status: $(cat "$work/user.err")"
grep -q 'changes that are not committed are left out' "$work/user.err" || fail "a change not committed: $(cat "$work/user.err")"
[ -e "$work/kept/static/multisum-1.0.0-linux-amd64-static.tar.gz" ] || fail "MULTISUM_RELEASE_WORK: $(ls -R "$work/kept" 2>&1)"
[ "$(sort -u "$work/epoch.log")" = SOURCE_DATE_EPOCH=1600000000 ] ||
  fail "SOURCE_DATE_EPOCH given: the release is dated $(sort -u "$work/epoch.log")"
[ ! -e "$work/deb.log" ] && [ ! -e "$work/user/multisum_1.0.0-1_amd64.deb" ] && grep -q 'not root.*no \.deb' "$work/user.out" ||
  fail "not as root: a .deb, or no word of it: $(cat "$work/user.out")"
expected=$(for arch in arm64 armhf i386; do
  case $arch in arm64) ;; armhf) command -v arm-linux-gnueabihf-g++ >/dev/null || continue ;;
  i386) command -v i686-linux-gnu-g++ >/dev/null || continue ;; esac
  printf 'multisum-1.0.0-linux-%s-static.tar.gz ' $arch
done)
[ "$(cross_archives user)" = "$expected" ] && grep -q '^arm64 --archive --host ' "$work/cross.log" ||
  fail "not as root: the cross archives $(cross_archives user), made by: $(cat "$work/cross.log" 2>&1)"
run_env=(MULTISUM_RELEASE_WORK="$work/kept")
run kept_again "$tree" "${settings[@]}"
[ "$status" -ne 0 ] && grep -q 'MULTISUM_RELEASE_WORK must name a new folder' "$work/kept_again.err" ||
  fail "MULTISUM_RELEASE_WORK not new: status $status: $(cat "$work/kept_again.err")"
run_env=("${hostile[@]}")

# A build that fails fails the release, showing its output.
run_env=(FAKE_CMAKE_FAILS=1)
run cmake_fails "$tree" "${settings[@]}"
[ "$status" -ne 0 ] && grep -q 'cmake failed here' "$work/cmake_fails.err" && grep -q '^release: failed: cmake' "$work/cmake_fails.err" ||
  fail "a failed build: status $status: $(cat "$work/cmake_fails.err")"
run_env=("${hostile[@]}")

# An output folder that holds something is left as it was.
mkdir "$work/full" && echo kept >"$work/full/kept"
run full "$tree" "${settings[@]}"
[ "$status" -ne 0 ] && [ "$(ls -A "$work/full")" = kept ] && grep -q 'is not empty' "$work/full.err" ||
  fail "a folder that is not empty: status $status, it holds $(ls -A "$work/full"): $(cat "$work/full.err")"

# The same release from the extracted source archive, in a folder with a
# space, holding build folders of its own: the same files, dated alike, but
# for the sums (the source archive's bytes may differ).
extracted="$work/a folder"
mkdir "$extracted"
tar -xzf "$archive" -C "$extracted"
mkdir "$extracted/multisum-1.0.0/build" && echo junk >"$extracted/multisum-1.0.0/build/junk"
run tarball "$extracted/multisum-1.0.0" "${settings[@]}"
[ "$status" -eq 0 ] || fail "release from the tarball: status $status: $(cat "$work/tarball.err")"
[ "$(sort -u "$work/epoch.log")" = SOURCE_DATE_EPOCH=1700000000 ] ||
  fail "release from the tarball: not dated by the commit: $(sort -u "$work/epoch.log")"
run_env=()
[ ! -e "$work/tape" ] || fail "the release's tar wrote to TAPE"
[ ! -s "$work/env.log" ] || fail "the tarball release's tools saw: $(sort -u "$work/env.log" | tr '\n' ' ')"
[ "$(ls "$work/clone")" = "$(ls "$work/tarball")" ] ||
  fail "the tarball's release made other files: $(ls "$work/tarball")"
listing() { tar -tvzf "$1" | awk '{ print $1, $2, $3, $4, $5, $6 }'; }
[ "$(listing "$archive")" = "$(listing "$work/tarball/multisum-1.0.0.tar.gz")" ] ||
  fail "the tarball's source archive holds another tree: $(diff <(listing "$archive") <(listing "$work/tarball/multisum-1.0.0.tar.gz"))"

# A key given signs SHA256SUMS, detached; none given, nothing is signed
# (the releases above); a key gpg does not have stops the release before it
# starts. The key is a throwaway one, in a scratch GNUPGHOME with a short
# path (gpg-agent's socket lives there).
[ ! -e "$work/clone/SHA256SUMS.asc" ] || fail "signed without a key given"
# Never the user's own keyring: no scratch folder, no signing checks.
if command -v gpg >/dev/null && command -v gpgconf >/dev/null && command -v gpg-agent >/dev/null &&
  GNUPGHOME=$(mktemp -d /tmp/msgpg-XXXXXX); then
  export GNUPGHOME
  trap 'gpgconf --kill gpg-agent 2>/dev/null; rm -rf "$work" "$GNUPGHOME"' EXIT
  gpg --batch --pinentry-mode loopback --passphrase '' \
    --quick-gen-key 'Release Test <release-test@example.net>' ed25519 sign never 2>/dev/null
  key=$(gpg --batch --with-colons --list-secret-keys 2>/dev/null | awk -F: '$1 == "fpr" { print $10; exit }')
  if [ -z "$key" ]; then
    fail "gpg made no throwaway key"
  else
    run_env=(MULTISUM_SIGNING_KEY="$key")
    run signed "$tree" "${settings[@]}"
    [ "$status" -eq 0 ] || fail "signed release: status $status: $(cat "$work/signed.err")"
    grep -qx SHA256SUMS.asc "$work/signed.out" || fail "signed release: SHA256SUMS.asc not named: $(cat "$work/signed.out")"
    gpg --batch --verify "$work/signed/SHA256SUMS.asc" "$work/signed/SHA256SUMS" 2>/dev/null ||
      fail "no good detached signature of SHA256SUMS: $(ls "$work/signed")"
    run_env=(MULTISUM_SIGNING_KEY=nobody-has-this-key@example.net)
    run unknown_key "$tree" "${settings[@]}"
    [ "$status" -ne 0 ] && [ ! -e "$work/unknown_key" ] && grep -q 'nobody-has-this-key' "$work/unknown_key.err" ||
      fail "a key gpg does not have: status $status: $(cat "$work/unknown_key.err")"
    run_env=()
  fi
else
  echo "skipped: the signing checks (gpg makes no key without gpg-agent: gpg, gpgconf or gpg-agent is not installed, or no scratch folder in /tmp)"
fi

# A gpg that has the key but cannot sign stops the release, saying so.
mkdir "$work/gpg-fails"
printf '#!/bin/sh
case "$*" in *--list-secret-keys*) exit 0 ;; esac
echo "gpg: signing failed" >&2
exit 2
' \
  >"$work/gpg-fails/gpg"
chmod +x "$work/gpg-fails/gpg"
run_env=(PATH="$work/gpg-fails:$stubs:$PATH" MULTISUM_SIGNING_KEY=maker@example.net)
run sign_fails "$tree" "${settings[@]}"
[ "$status" -ne 0 ] && grep -q 'gpg could not sign SHA256SUMS with maker@example.net' "$work/sign_fails.err" ||
  fail "a gpg that cannot sign: status $status: $(cat "$work/sign_fails.err")"
run_env=()

# CHANGELOG.md with an Unreleased section is refused before anything is
# made, naming the fix: a version named and dated, raised first when the
# changelog has it already. Rows: name|the changelog's sections|the fix.
while IFS='|' read -r name sections expected; do
  printf '# Changelog\n\n%b' "$sections" >"$tree/CHANGELOG.md"
  git -C "$tree" -c user.name=test -c user.email=test@example.net commit -q -a -m "$name"
  run "$name" "$tree" "${settings[@]}"
  [ "$status" -ne 0 ] && [ ! -e "$work/$name" ] || fail "$name: status $status, or the output folder was made"
  grep -q -- "$expected" "$work/$name.err" || fail "$name: the fix is not named: $(cat "$work/$name.err")"
done <<'EOF_CASES'
unreleased_first|## Unreleased\n\n- New.\n|rename it "## 1.0.0 - 20[0-9-]*"
unreleased_next|## Unreleased\n\n- New.\n\n## 1.0.0 - 2023-11-14\n\n- First.\n|raise the version in CMakeLists.txt
EOF_CASES

# A tree that is neither says so in one line.
rm "$tree/packaging/commit"
rm -rf "$tree/.git"
run neither "$tree" "${settings[@]}"
[ "$status" -ne 0 ] || fail "a tree without .git or commit: status 0"
[ "$(grep -c 'neither a git clone nor an extracted release tarball' "$work/neither.err")" = 1 ] ||
  fail "a tree without .git or commit: $(cat "$work/neither.err")"

[ "$failures" -eq 0 ] && echo "release.sh: all checks passed"
exit $((failures > 0))
