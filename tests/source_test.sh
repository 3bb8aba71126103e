#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# scripts/source.sh must name a clone's commit, and a release tarball's own
# even where the tarball lies inside another clone or git is not installed,
# refuse any other commit there and say what else is missing, write
# the same file modes whatever the user's git config says of tar.umask, and
# write its tar to standard output whatever TAPE and TAR_OPTIONS say, and
# the same bytes whatever git config and attributes the environment or the
# clone's own settings lead git to. The sources are a small tree made here.
# Usage: source_test.sh SOURCE-DIR [system]
#   system: only the system's gitattributes, laid over the real one in a
#   private mount namespace; needs root, else it skips (status 77).
set -uo pipefail

source_dir=$1
only=${2:-}
bash=$(command -v bash)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# shellcheck source=tests/check.sh
. "$(dirname "$0")/check.sh"
git_commit() { # git_commit DIR MESSAGE: commits everything in DIR
  git -C "$1" add -A &&
    git -C "$1" -c user.name=test -c user.email=test@example.net commit -q -m "$2"
}
modes() { tar -tv --numeric-owner | awk '{ print $1, $2, $NF }' | sort -k3; }

# The project's tree: source.sh and what git archive needs to name the
# commit; a subfolder, an executable file and a plain one.
tree=$work/src
mkdir -p "$tree/scripts" "$tree/packaging" "$tree/doc" "$tree/fuzz"
cp "$source_dir/scripts/source.sh" "$tree/scripts/"
cp "$source_dir/.gitattributes" "$source_dir/.gitignore" "$tree/"
{
  grep '^#' "$source_dir/packaging/commit"
  echo '$Format:%H %ct$'
} >"$tree/packaging/commit"
echo text >"$tree/doc/readme"
echo seed >"$tree/fuzz/seed"
git -C "$tree" init -q && git_commit "$tree" one
commit=$(git -C "$tree" rev-parse HEAD)
own="$commit $(git -C "$tree" log -1 --format=%ct)"

# The system's gitattributes, which git finds outside every environment
# variable, changes nothing either. A private mount namespace lays a
# scratch layer over its folder, so the host's file stays as it was.
if [ "$only" = system ]; then
  [ "$(id -u)" -eq 0 ] || { echo "SKIP: laying a file over the system's gitattributes needs root"; exit 77; }
  attributes=$(git -C "$tree" var GIT_ATTR_SYSTEM 2>/dev/null) || attributes=/etc/gitattributes
  expected=$("$bash" "$tree/scripts/source.sh" tar multisum | sha256sum)
  mkdir "$work/layer"
  # Prints git archive's digest, then source.sh's, under CRLF system attributes.
  got=$(unshare -m --propagation private "$bash" -c '
    dir=${1%/*} layer=$2
    mount -t tmpfs tmpfs "$layer" && mkdir "$layer/up" "$layer/work" &&
      mount -t overlay overlay -o "lowerdir=$dir,upperdir=$layer/up,workdir=$layer/work" "$dir" || exit 77
    echo "* text eol=crlf" >"$1" && git -C "$3" archive HEAD | sha256sum && "$4" "$3/scripts/source.sh" tar multisum | sha256sum
  ' - "$attributes" "$work/layer" "$tree" "$bash")
  case $? in
  0) ;;
  77) echo "SKIP: no private mount namespace with an overlay here"; exit 77 ;;
  *) fail "the namespace over $attributes failed" ;;
  esac
  [ "${got%%$'\n'*}" != "$(git -C "$tree" archive HEAD | sha256sum)" ] ||
    fail "$attributes: the case changes nothing even for git archive itself"
  [ "${got#*$'\n'}" = "$expected" ] || fail "$attributes: the archive's bytes changed"
  [ "$failures" -eq 0 ] && echo "source.sh: the system's gitattributes change nothing"
  exit $((failures > 0))
fi

[ "$("$bash" "$tree/scripts/source.sh" commit)" = "$own" ] ||
  fail "the clone names $("$bash" "$tree/scripts/source.sh" commit 2>&1), not its HEAD $own"
out=$("$bash" "$tree/scripts/source.sh" commit extra 2>&1 >/dev/null)
status=$?
[ "$status" -eq 2 ] && [[ $out == "usage: $tree/scripts/source.sh commit |"* ]] || fail "a wrong call: status $status: $out"
# The tar leaves nothing behind in TMPDIR.
mkdir "$work/tmp"
TMPDIR=$work/tmp "$bash" "$tree/scripts/source.sh" tar multisum >/dev/null
[ -z "$(ls -A "$work/tmp")" ] || fail "the tar left $(ls -A "$work/tmp") in TMPDIR"
# A folder that is neither a clone nor a tarball names nothing, in words.
mkdir -p "$work/neither/scripts" && cp "$tree/scripts/source.sh" "$work/neither/scripts/"
out=$("$bash" "$work/neither/scripts/source.sh" commit 2>&1)
status=$?
[ "$status" -eq 1 ] && [[ $out == *"is neither a git clone nor an extracted release tarball"* ]] ||
  fail "neither a clone nor a tarball: status $status: $out"
# Once packaging/commit names a commit (here a SHA-256 one), the folder is a
# tarball of that commit.
mkdir "$work/neither/packaging"
id=0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef
echo "$id 1700000000" >"$work/neither/packaging/commit"
[ "$("$bash" "$work/neither/scripts/source.sh" commit 2>&1)" = "$id 1700000000" ] ||
  fail "a tarball of a SHA-256 commit: $("$bash" "$work/neither/scripts/source.sh" commit 2>&1)"

# Another clone, with a commit of its own, holds the extracted tarball.
outer=$work/outer
mkdir "$outer" && echo other >"$outer/file"
git -C "$outer" init -q && git_commit "$outer" outer
git -C "$tree" archive --prefix=multisum/ HEAD | tar -x -C "$outer"
inside=$outer/multisum/scripts/source.sh
[ "$("$bash" "$inside" commit)" = "$own" ] ||
  fail "inside another clone the tarball names $("$bash" "$inside" commit 2>&1), not its own $own"
[ "$("$bash" "$inside" cat doc/readme "$commit")" = text ] || fail "cat with the tarball's own commit"

# Without git the tarball still names its commit, and the clone says that
# it needs git.
mkdir "$work/nogit"
for tool in dirname grep sed sort find tar cat; do ln -s "$(command -v "$tool")" "$work/nogit/"; done
[ "$(PATH=$work/nogit "$bash" "$inside" commit)" = "$own" ] || fail "the tarball without git"
out=$(PATH=$work/nogit "$bash" "$tree/scripts/source.sh" commit 2>&1)
status=$?
[ "$status" -eq 1 ] && [[ $out == *"is a git clone: that needs git"* ]] || fail "a clone without git: status $status: $out"

# Any other commit needs a clone: refused, in words, for cat and tar.
other=$(git -C "$outer" rev-parse HEAD)
for command in "cat doc/readme" "tar multisum"; do
  out=$("$bash" "$inside" $command "$other" 2>&1 >/dev/null)
  status=$?
  [ "$status" -ne 0 ] && [[ $out == *"not this release tarball's own"* ]] ||
    fail "$command $other in a tarball: status $status: $out"
done

out=$("$bash" "$tree/scripts/source.sh" tar multisum no-such-commit 2>&1 >/dev/null) &&
  fail "tar of no commit: status 0" || [[ $out == *"has no commit no-such-commit"* ]] ||
  fail "tar of no commit: $out"

# The modes of the archive are git archive's defaults whatever the user's
# tar.umask, from a clone and, alike, from the tarball.
expected=$("$bash" "$tree/scripts/source.sh" tar multisum | modes)
git -C "$tree" config tar.umask 0077
[ "$("$bash" "$tree/scripts/source.sh" tar multisum | modes)" = "$expected" ] ||
  fail "tar.umask 0077 changed the modes: $("$bash" "$tree/scripts/source.sh" tar multisum | modes)"
# What .gitignore keeps out of a clone stays out of the tarball's tar.
mkdir -p "$outer/multisum/build/x" "$outer/multisum/build-cross" "$outer/multisum/fuzz/corpus-run2"
touch "$outer/multisum/build/x/made" "$outer/multisum/build-cross/made" \
  "$outer/multisum/fuzz/corpus-run2/input" "$outer/multisum/doc/.readme.swp"
[ "$("$bash" "$inside" tar multisum | modes)" = "$expected" ] ||
  fail "the tarball's names or modes differ from the clone's: $("$bash" "$inside" tar multisum | modes)"
grep -q 'rw-rw-r--' <<<"$expected" || fail "not git archive's modes: $expected"

# TAPE and TAR_OPTIONS would send the tarball's tar elsewhere or change it.
listing=$("$bash" "$inside" tar multisum | tar -t)
got=$(TAPE="$work/tape" TAR_OPTIONS=--exclude=readme "$bash" "$inside" tar multisum | tar -t)
[ "$got" = "$listing" ] && [ ! -e "$work/tape" ] ||
  fail "TAPE and TAR_OPTIONS changed the tarball's tar: $got"

# What git reads from outside the tree must not change a byte of the clone's
# archive: attributes that turn line ends into CRLF or leave files out,
# found through the user's config or the environment. Rows: case|attributes
# |variables (name=value, separated by ";"; @ATTRS@ stands for the
# attributes file, @HOME@ for a home whose .gitconfig names it).
expected=$("$bash" "$tree/scripts/source.sh" tar multisum | sha256sum)
mkdir -p "$work/xdg/git" "$work/home"
while IFS='|' read -r name attributes variables; do
  printf '%s\n' "$attributes" >"$work/xdg/git/attributes"
  printf '[core]\n\tattributesFile = %s\n' "$work/xdg/git/attributes" >"$work/home/.gitconfig"
  variables=${variables//@ATTRS@/$work/xdg/git/attributes}
  IFS=';' read -ra variables <<<"${variables//@HOME@/$work/home}"
  [ "$(env "${variables[@]}" git -C "$tree" archive HEAD | sha256sum)" != "$(git -C "$tree" archive HEAD | sha256sum)" ] ||
    fail "$name: the case changes nothing even for git archive itself"
  [ "$(env "${variables[@]}" "$bash" "$tree/scripts/source.sh" tar multisum | sha256sum)" = "$expected" ] ||
    fail "$name: the archive's bytes changed"
done <<EOF_CASES
xdg crlf|* text eol=crlf|XDG_CONFIG_HOME=$work/xdg
xdg export-ignore|doc/** export-ignore|XDG_CONFIG_HOME=$work/xdg
global config crlf|* text eol=crlf|HOME=@HOME@;XDG_CONFIG_HOME=/nonexistent
global config export-ignore|doc/** export-ignore|GIT_CONFIG_GLOBAL=@HOME@/.gitconfig;XDG_CONFIG_HOME=/nonexistent
environment export-ignore|doc/** export-ignore|GIT_CONFIG_COUNT=1;GIT_CONFIG_KEY_0=core.attributesFile;GIT_CONFIG_VALUE_0=@ATTRS@
EOF_CASES

# Nor do the clone's own config and attributes: check_own CASE runs once
# CASE is set in the clone.
plain=$(git -C "$tree" archive HEAD | sha256sum)
check_own() {
  [ "$(git -C "$tree" archive HEAD | sha256sum)" != "$plain" ] ||
    fail "$1: the case changes nothing even for git archive itself"
  [ "$("$bash" "$tree/scripts/source.sh" tar multisum | sha256sum)" = "$expected" ] ||
    fail "$1: the archive's bytes changed"
}
git -C "$tree" config core.autocrlf true
check_own "the clone's core.autocrlf"
git -C "$tree" config --unset core.autocrlf
for attributes in '* text eol=crlf' 'doc/** export-ignore'; do
  echo "$attributes" >"$tree/.git/info/attributes"
  check_own "the clone's info/attributes: $attributes"
done
rm "$tree/.git/info/attributes"

[ "$failures" -eq 0 ] && echo "source.sh: all checks passed"
exit $((failures > 0))
