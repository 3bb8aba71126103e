#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The sources of a commit, from a git clone or from an extracted release
# tarball, which has no .git: there git archive has written the commit's id
# and time into packaging/commit (export-subst, see .gitattributes).
# Usage: scripts/source.sh commit | cat FILE [COMMIT] | tar PREFIX [COMMIT]
#   commit prints "ID TIME" (TIME in seconds since the epoch), cat a file of
#   the sources, tar the sources under PREFIX/ to standard output. COMMIT
#   defaults to HEAD; a release tarball holds its own commit only.
set -euo pipefail
export LC_ALL=C
# tar would write to TAPE instead of standard output, and take more options;
# git would read config and attributes from outside the tree (the system's,
# the user's, the environment's), which change the archive's bytes.
unset TAPE TAR_OPTIONS POSIXLY_CORRECT
for variable in $(compgen -e); do
  case $variable in GIT_*) unset "$variable" ;; esac
done
export GIT_CONFIG_NOSYSTEM=1 GIT_ATTR_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null XDG_CONFIG_HOME=/dev/null
here=$(cd "$(dirname "$0")/.." && pwd -P)

fail() {
  echo "source.sh: $*" >&2
  exit 1
}
usage() {
  echo "usage: $0 commit | cat FILE [COMMIT] | tar PREFIX [COMMIT]" >&2
  exit 2
}

# A clone is a folder that is the top of its own work tree: a tarball
# extracted inside some other clone is still a tarball.
in_clone() {
  command -v git >/dev/null && [ "$(git -C "$here" rev-parse --show-toplevel 2>/dev/null)" = "$here" ]
}

# read_tarball_commit COMMIT: sets `tarball_id` and `tarball_time` from
# packaging/commit, or fails; a tarball has only the commit it was made of.
read_tarball_commit() {
  local line
  [ ! -e "$here/.git" ] || command -v git >/dev/null || fail "$here is a git clone: that needs git, which is not installed"
  line=$(grep -v '^#' "$here/packaging/commit" 2>/dev/null || true)
  [[ $line =~ ^([0-9a-f]{40,64})\ ([0-9]+)$ ]] ||
    fail "$here is neither a git clone nor an extracted release tarball (packaging/commit names no commit)"
  tarball_id=${BASH_REMATCH[1]}
  tarball_time=${BASH_REMATCH[2]}
  [ "$1" = HEAD ] || [ "$1" = "$tarball_id" ] ||
    fail "commit $1 is not this release tarball's own ($tarball_id): that needs a git clone"
}

# The files of the tree as git would have committed them: everything but
# what .gitignore keeps out (build folders, fuzz corpora, editor files).
tree_files() {
  (cd "$here" && find . -type d \( -path './build*' -o -path './fuzz/corpus-run*' \) -prune \
    -o ! -path . ! -name '*.swp' -print) | sed 's|^\./||' | sort
}

case ${1:-}:$# in commit:1 | cat:[23] | tar:[23]) ;; *) usage ;; esac
command=$1
shift
case $command in
commit)
  if in_clone; then
    git -C "$here" log -1 --format='%H %ct' HEAD
  else
    read_tarball_commit HEAD
    echo "$tarball_id $tarball_time"
  fi
  ;;
cat)
  if in_clone; then
    git -C "$here" show "${2:-HEAD}:$1"
  else
    read_tarball_commit "${2:-HEAD}"
    cat "$here/$1"
  fi
  ;;
tar)
  prefix=${1%/}
  if in_clone; then
    # Archived from an empty repository that borrows the clone's objects:
    # the clone's own config and info/attributes (core.autocrlf, tar.umask,
    # export-ignore) would change the bytes.
    commit=$(git -C "$here" rev-parse --verify -q --end-of-options "${2:-HEAD}^{commit}") ||
      fail "$here has no commit ${2:-HEAD}"
    objects=$(git -C "$here" rev-parse --path-format=absolute --git-common-dir)/objects
    bare=$(mktemp -d)
    trap 'rm -rf "$bare"' EXIT
    git init -q --bare --template= "$bare"
    echo "$objects" >"$bare/objects/info/alternates"
    git --git-dir="$bare" archive --format=tar ${prefix:+"--prefix=$prefix/"} "$commit"
  else
    read_tarball_commit "${2:-HEAD}"
    # As git archive stores them: group-writable, owned by root, dated by
    # the commit; paths in byte order.
    { [ -z "$prefix" ] || echo .; tree_files; } |
      tar -C "$here" --create --format=gnu --no-recursion --verbatim-files-from -T - \
        --owner=root:0 --group=root:0 --mtime="@$tarball_time" --mode=a+rX,ug+w,o-w \
        ${prefix:+--transform="flags=rh;s|^\(\.\$\)\{0,1\}|$prefix/|"}
  fi
  ;;
esac
