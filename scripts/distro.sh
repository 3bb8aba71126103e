#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The chroots of Debian releases, as root. --prepare makes one with mmdebstrap
# and the packages of `scripts/deps.sh --list RELEASE chroot` (RELEASE-tools,
# as trixie-tools where ./test.sh runs its stages: and their tools, cross
# builds of i386, armhf and arm64 included) unless the cache holds one made
# with that very list (--refresh: anew). --run DIR COMMAND... runs COMMAND in
# DIR, this machine's folder mounted at its own path, on a throw-away overlay.
# With neither, ./build.sh builds the current commit's sources there (--test:
# and the CTest suite, static and shared) into build-RELEASE/multisum.
# The cache (MULTISUM_CHROOT_CACHE) holds NAME, a link swapped to a new chroot
# once it is whole, and a lock for one run at a time. Every mount is made in a
# mount namespace that ends with the run; writes into a chroot come from
# inside it. COMMAND sees only HOME, LANG, PATH and SOURCE_DATE_EPOCH.
# Exit status: 0 done, 1 failed, 2 usage, 77 skipped: the archive could not
# give the packages; with --run, COMMAND's.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 bookworm|trixie|sid[-tools] [--refresh] [--test|--prepare|--run DIR COMMAND...]" >&2
  exit 2
}
all_args=("$@")
name=${1:-}
[[ $name =~ ^(bookworm|trixie|sid)(-tools)?$ ]] || usage
release=${name%-tools}
shift
verb=build refresh=no
while [ $# -gt 0 ]; do
  case $1 in
  --test | --prepare) [ $verb = build ] || usage; verb=${1#--} ;;
  --refresh) refresh=yes ;;
  --run) [ $# -ge 3 ] && [ $verb = build ] || usage; run_dir=$2 verb=run; shift 2; break ;;
  *) usage ;;
  esac
  shift
done
# The tools chroot has no native build of its own: it prepares or runs.
[ "$name" = "$release" ] || [ $verb = prepare ] || [ $verb = run ] || usage
[ "$(id -u)" -eq 0 ] || { printf '%s\n' "scripts/distro.sh makes a chroot and mounts in it: it needs root. Run:" \
  "  sudo $0$(printf ' %q' "${all_args[@]}")" >&2; exit 1; }
scripts/deps.sh distro

cache=${MULTISUM_CHROOT_CACHE:-/var/cache/multisum/roots}
say() { echo "distro.sh: $name: $*" >&2; }
mkdir -p "$cache"
exec 9>"$cache/$name.lock"
flock 9
# What a killed run left (this run holds the lock, so none is in use) goes.
current=$(readlink "$cache/$name" || :)
for left in "$cache/$name".[dr]-*; do [ "${left##*/}" = "$current" ] || rm -rf "$left"; done

# The chroot's key: the release, its architectures, the mirror and its packages.
archs=()
[ "$name" = "$release" ] || archs=(i386 armhf arm64)
key=$(
  echo "$release ${archs[*]} ${MULTISUM_DEBIAN_MIRROR:-}"
  { scripts/deps.sh --list "$release" chroot
    [ ${#archs[@]} -eq 0 ] ||
      { scripts/deps.sh --list "$release" test; scripts/deps.sh --list "$release" cross-test "${archs[@]}"; }
  } | LC_ALL=C sort -u
)

# in_namespace COMMAND...: COMMAND in a mount and PID namespace of its own.
in_namespace() { unshare --mount --propagation private --pid --fork --kill-child -- "$@"; }

# make_chroot: a new chroot beside the one in use, which it then replaces. A
# frozen mirror's Release file is past its validity date: its packages are
# still checked against its signed lists, so apt may take it.
make_chroot() {
  local new
  new=$(mktemp -d "$cache/$name.d-XXXXXX")
  local -a options=(--variant=minbase --include="$(tail -n +2 <<<"$key" | paste -sd,)")
  [ ${#archs[@]} -eq 0 ] || options+=(--architectures="$(dpkg --print-architecture),$(IFS=,; echo "${archs[*]}")")
  strap() {
    rm -rf "$new/root"
    in_namespace mmdebstrap "${options[@]}" "$@" "$release" "$new/root" \
      ${MULTISUM_DEBIAN_MIRROR:+"$MULTISUM_DEBIAN_MIRROR"} >"$new/log" 2>&1
  }
  say "making the chroot with mmdebstrap (a few minutes)"
  strap || { grep -q 'is expired' "$new/log" &&
    say "the archive's Release file has expired (a frozen mirror?): apt's check of its date is off in this chroot" &&
    strap --aptopt='Acquire::Check-Valid-Until "false"'; } || {
    tail -n 20 "$new/log" >&2
    rm -rf "$new"
    say "SKIPPED, nothing was built or tested: mmdebstrap could not make the chroot from the archive"
    exit 77
  }
  printf '%s\n' "$key" >"$new/key"
  ln -sfn "${new##*/}" "$cache/$name.link"
  mv -T "$cache/$name.link" "$cache/$name"
  [ -z "$current" ] || rm -rf "${cache:?}/$current"
}
if [ $refresh = yes ] || [ ! -d "$cache/$name/root" ] || [ "$(cat "$cache/$name/key" 2>/dev/null)" != "$key" ]; then
  make_chroot
fi
[ $verb != prepare ] || { say "the chroot is ready: $cache/$name"; exit 0; }

work=$(mktemp -d "$cache/$name.r-XXXXXX")
trap 'rm -rf "$work" "${src:-}"' EXIT
# run_in DIR COMMAND...: COMMAND in DIR, mounted at its own path on an overlay;
# the mount point is made from inside, and refused if it leads through a link.
run_in() {
  mkdir "$work/upper" "$work/ovl" "$work/root"
  in_namespace bash -euc '
    lower=$1 work=$2 dir=$3 root=$2/root
    shift 3
    mount -t overlay overlay -o "lowerdir=$lower,upperdir=$work/upper,workdir=$work/ovl" "$root"
    for sub in proc dev; do
      [ -d "$root/$sub" ] && [ ! -L "$root/$sub" ] || { echo "distro.sh: /$sub is not a folder of the chroot" >&2; exit 1; }
    done
    chroot "$root" mkdir -p -- "$dir"
    if [ "$(realpath -e -- "$root$dir")" != "$(realpath -e -- "$root")$dir" ]; then
      echo "distro.sh: $dir leads through a symbolic link in the chroot: not mounted there" >&2
      exit 1
    fi
    mount --bind -- "$dir" "$root$dir"
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    exec chroot "$root" /usr/bin/env -i -C "$dir" HOME=/root LANG=C.UTF-8 \
      PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin ${SOURCE_DATE_EPOCH:+SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH} "$@"
  ' bash "$cache/$name/root" "$work" "$@"
}
if [ $verb = run ]; then
  run_in "$(cd "$run_dir" && pwd -P)" "$@"
  exit
fi

# The current commit's sources (or the release tarball's), in a folder of
# the run with a short path, as a user's clone would have.
src=$(mktemp -d /tmp/multisum-XXXXXX)
scripts/source.sh tar "" | tar -x -C "$src"
job='set -euo pipefail
echo "== $1: $(c++ --version | head -n 1), $(cmake --version | head -n 1), OpenSSL $(pkg-config --modversion libcrypto)"
[ "$(./build.sh sha256sum README.md)" = "$(sha256sum README.md)" ] || { echo "./build.sh gave a wrong digest" >&2; exit 1; }
[ "$2" = test ] || exit 0
# The static suite reuses build/, as ./test.sh does.
for link in static shared; do
  dir=build$([ $link = static ] || echo -shared)
  echo "== $1: the test suite, $link"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMULTISUM_LINK=$link -DMULTISUM_BUILD_TESTS=ON \
    -DMULTISUM_BUILD_BENCH=OFF >/dev/null
  cmake --build "$dir" -j"$(nproc)" >"$dir.log" 2>&1 || { cat "$dir.log"; exit 1; }
  ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure --timeout 600
done'
status=0
run_in "$src" bash -c "$job" job "$release" "$verb" || status=$?
if [ -f "$src/build/multisum" ] && [ ! -L "$src/build/multisum" ]; then
  mkdir -p "build-$release"
  cp "$src/build/multisum" "build-$release/multisum"
  echo "build-$release/multisum: built on Debian $release"
fi
[ $status -eq 0 ] || { say "FAILED"; exit 1; }
