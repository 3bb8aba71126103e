#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds multisum from the current commit in a minimal chroot of a Debian
# release, the way a new user of that release would: ./build.sh builds the
# program in the default link mode. With --test it then builds and runs the
# CTest suite twice, linked statically and dynamically. The program built
# is copied to build-RELEASE/multisum (the static one also runs here, for
# bench/compare.py --exe).
#
# The chroot is made once by mmdebstrap (minbase) and, with what
# scripts/deps.sh installs into it, kept in a cache outside the clone:
# MULTISUM_CHROOT_CACHE, by default /var/cache/multisum/chroots. It is
# brought up to date when scripts/deps.sh changes, and made anew with
# --refresh (beside the old one, which it replaces only once complete). What
# is written into a chroot is written from inside it, so that no symbolic
# link of the chroot can lead a write onto this machine. Each run works on a
# throw-away overlay of it, so no run changes the cache. Everything is
# mounted (the overlay, /proc, /dev) only inside a private mount namespace,
# which ends with the run: nothing stays mounted on this machine, whatever
# happens.
#
# With --cross, the chroot is another one, RELEASE-cross in the cache: the
# cross toolchains and the target libraries for i386, armhf and arm64, with
# qemu-user, as scripts/deps.sh cross-test installs them (scripts/cross.sh
# builds there, so that this machine's dpkg gets no foreign architecture).
# --run DIR COMMAND... runs COMMAND in the chroot's overlay, as root, in DIR:
# this machine's folder DIR, mounted at the same path, so what COMMAND
# writes there stays (DIR must not lead through a symbolic link of the
# chroot). COMMAND sees only HOME, LANG, PATH and SOURCE_DATE_EPOCH.
#
# Usage: scripts/distro.sh bookworm|trixie|sid [--cross] [--refresh]
#                          [--test|--prepare|--run DIR COMMAND...]
#   --prepare  only makes the chroot, or brings it up to date.
#   MULTISUM_DEBIAN_MIRROR  a Debian mirror for mmdebstrap (default: its own)
# Exit status: 0 built (and passed); 1 failed; 2 usage; 77 skipped: the
# release's archive could not give the packages (nothing was tested). With
# --run, COMMAND's status once the chroot is ready.
set -euo pipefail
cd "$(dirname "$0")/.."

usage() {
  echo "usage: $0 bookworm|trixie|sid [--cross] [--refresh] [--test|--prepare|--run DIR COMMAND...]" >&2
  exit 2
}
[ $# -ge 1 ] || usage
all_args=("$@")
release=$1
shift
case $release in bookworm | trixie | sid) ;; *) usage ;; esac
with_tests=no
prepare_only=no
refresh=no
cross=no
run_dir=
run_command=()
while [ $# -gt 0 ]; do
  case $1 in
  --test) with_tests=yes ;;
  --prepare) prepare_only=yes ;;
  --refresh) refresh=yes ;;
  --cross) cross=yes ;;
  --run)
    [ $# -ge 3 ] || usage
    run_dir=$2
    shift 2
    run_command=("$@")
    break
    ;;
  *) usage ;;
  esac
  shift
done
modes=$with_tests$prepare_only$([ -n "$run_dir" ] && echo yes || echo no)
case $modes in nonono | yesnono | noyesno | nonoyes) ;; *) usage ;; esac
# The cross chroot has no native compiler for ./build.sh: it prepares or runs.
[ $cross = no ] || [ $modes != nonono ] || usage
[ $cross = no ] || [ $with_tests = no ] || usage

# The chroot's name in the cache.
name=$release$([ $cross = no ] || echo -cross)
say() { echo "distro.sh: $name: $*" >&2; }
skip() {
  say "SKIPPED, nothing was built or tested: $*"
  [ ! -d "$base.new" ] || [ ! -d "$base" ] || say "the chroot in use is kept: $base"
  exit 77
}

if [ "$(id -u)" -ne 0 ]; then
  echo "scripts/distro.sh makes a chroot and mounts in it: it needs root. Run:" >&2
  echo "  sudo $0$(printf ' %q' "${all_args[@]}")" >&2
  exit 1
fi
scripts/deps.sh distro

cache=${MULTISUM_CHROOT_CACHE:-/var/cache/multisum/chroots}
mkdir -p "$cache"
base=$cache/$name
stamp=$base.deps
# One run at a time may touch a chroot.
exec 9>"$cache/$name.lock"
flock 9
# Left by a run that was killed: this run holds the lock, so none is in use.
# A run killed while replacing the chroot leaves the old one beside it.
rm -rf "$base.new" "$cache/$name.run."*
if [ -d "$base.old" ] && [ ! -d "$base" ]; then mv "$base.old" "$base"; fi
rm -rf "$base.old"

work=$(mktemp -d "$cache/$name.run.XXXXXX")
trap 'rm -rf "$work" "$base.new"' EXIT
log=$work/log

# An archive frozen in time (a mirror of a given day) serves a Release file
# whose validity has run out; apt then refuses it. The packages themselves
# are still signed and checked, so apt is told to take such a file.
no_expiry_check='Acquire::Check-Valid-Until "false";'
expired() { grep -q 'is expired' "$log"; }
say_expired() {
  say "the archive's Release file has expired (a frozen mirror?): going on without apt's check of its validity date"
}

# enter ROOT COMMAND...: runs COMMAND in the chroot ROOT, with /proc and
# /dev, in a private mount and PID namespace. With OVERLAY set, ROOT is the
# lower layer and OVERLAY the directory for the upper layer and the mount.
# With BIND set (a physical path of this machine), that folder is mounted at
# the same path in the overlay, and COMMAND runs there; its mount point is
# made from inside the chroot, and refused if it leads through a link. The
# host's resolv.conf is copied in from inside the chroot, where its
# symbolic links resolve.
enter() {
  local root=$1
  shift
  unshare --mount --propagation private --pid --fork --kill-child -- \
    bash -euc '
      root=$1 overlay=$2 bind=$3 epoch=$4
      shift 4
      if [ -n "$overlay" ]; then
        mount -t overlay overlay \
          -o "lowerdir=$root,upperdir=$overlay/upper,workdir=$overlay/ovl" "$overlay/root"
        root=$overlay/root
      fi
      for dir in proc dev; do
        if [ -L "$root/$dir" ] || [ ! -d "$root/$dir" ]; then
          echo "distro.sh: $root/$dir is not a directory of the chroot" >&2
          exit 1
        fi
      done
      cwd=/
      if [ -n "$bind" ]; then
        chroot "$root" mkdir -p -- "$bind"
        if [ "$(realpath -e -- "$root$bind" 2>/dev/null)" != "$(realpath -e -- "$root")$bind" ]; then
          echo "distro.sh: $bind leads through a symbolic link in the chroot: not mounted there" >&2
          exit 1
        fi
        mount --bind -- "$bind" "$root$bind"
        cwd=$bind
      fi
      mount -t proc proc "$root/proc"
      mount --rbind /dev "$root/dev"
      if [ -r /etc/resolv.conf ]; then exec 3</etc/resolv.conf; else exec 3</dev/null; fi
      exec chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        ${epoch:+SOURCE_DATE_EPOCH=$epoch} \
        sh -c "{ cat <&3 >/etc/resolv.conf; } 2>/dev/null || :; exec 3<&-; cd \"\$0\" && exec \"\$@\"" "$cwd" "$@"
    ' bash "$root" "${OVERLAY:-}" "${BIND:-}" "${SOURCE_DATE_EPOCH:-}" "$@"
}

# write_in ROOT FILE: writes standard input to FILE of the chroot ROOT.
write_in() { enter "$1" sh -c 'cat >"$1"' sh "$2"; }

# run_deps ROOT: runs this commit's scripts/deps.sh in the chroot ROOT, in
# each mode the chroot is for. The script goes in on standard input, and
# deps.sh reads none.
run_deps() {
  local -a modes=(suite package)
  [ $cross = no ] || modes=("cross-test i386" "cross-test armhf" "cross-test arm64")
  enter "$1" bash -c 'script=$(cat)
    for mode; do bash -c "$script" deps.sh $mode || exit; done' run_deps "${modes[@]}" \
    <scripts/deps.sh >"$log" 2>&1
}
# install_deps ROOT: installs into the chroot ROOT what scripts/deps.sh wants
# for building and for the test suite.
install_deps() {
  local root=$1 status=0
  run_deps "$root" || status=$?
  if [ $status -eq 75 ] && expired; then
    say_expired
    write_in "$root" /etc/apt/apt.conf.d/50multisum-expired <<<"$no_expiry_check"
    status=0
    run_deps "$root" || status=$?
  fi
  if [ $status -ne 0 ]; then
    cat "$log" >&2
    [ $status -eq 75 ] && skip "the packages the project needs cannot be installed from the archive"
    say "scripts/deps.sh failed in the chroot"
    exit 1
  fi
  enter "$root" apt-get clean
}

# run_mmdebstrap OPTION...: a minimal chroot of the release into $base.new.
run_mmdebstrap() {
  rm -rf "$base.new"
  mmdebstrap --variant=minbase "$@" "$release" "$base.new" \
    ${MULTISUM_DEBIAN_MIRROR:+"$MULTISUM_DEBIAN_MIRROR"} >"$log" 2>&1
}
# make_chroot: a new chroot, with what the project needs, into $base.new;
# the chroot in use stays until that is complete.
make_chroot() {
  local status=0
  say "making a minimal chroot with mmdebstrap"
  run_mmdebstrap || status=$?
  if [ $status -ne 0 ] && expired; then
    say_expired
    status=0
    run_mmdebstrap --aptopt="$no_expiry_check" || status=$?
  fi
  if [ $status -ne 0 ]; then
    tail -n 20 "$log" >&2
    skip "mmdebstrap could not make the chroot from the archive"
  fi
  say "installing what the project needs"
  install_deps "$base.new"
}
# replace_chroot: $base.new becomes $base.
replace_chroot() {
  if [ -d "$base" ]; then mv "$base" "$base.old"; fi
  mv "$base.new" "$base"
  sha256sum <scripts/deps.sh >"$stamp"
  rm -rf "$base.old"
}

if [ $refresh = yes ] || [ ! -d "$base" ]; then
  make_chroot
  replace_chroot
elif [ -f "$base/etc/apt/apt.conf.d/50multisum-expired" ] ||
  grep -qs Check-Valid-Until "$base/etc/apt/apt.conf.d/99mmdebstrap"; then
  say "apt's check of the Release file's validity date is off in this chroot (its archive had expired when it was made)"
fi
if ! sha256sum <scripts/deps.sh | cmp -s - "$stamp"; then
  say "installing what the project needs"
  install_deps "$base"
  sha256sum <scripts/deps.sh >"$stamp"
fi
if [ $prepare_only = yes ]; then
  say "the chroot is ready: $base"
  exit 0
fi
if [ -n "$run_dir" ]; then
  bind=$(cd "$run_dir" && pwd -P) || exit 1
  mkdir -p "$work/upper" "$work/ovl" "$work/root"
  status=0
  OVERLAY=$work BIND=$bind enter "$base" "${run_command[@]}" || status=$?
  exit $status
fi

# The sources of the current commit, as a clone of it would have them (or
# of the extracted release tarball, as it stands).
mkdir -p "$work/upper/src" "$work/ovl" "$work/root"
scripts/source.sh tar "" | tar -x -C "$work/upper/src"

job='set -euo pipefail
cd /src
versions="$(c++ --version | head -n 1), $(cmake --version | head -n 1), OpenSSL $(pkg-config --modversion libcrypto)"
echo "== '"$release"': $versions"
echo "== '"$release"': ./build.sh (default link)"
[ "$(./build.sh sha256sum README.md)" = "$(sha256sum README.md)" ] || {
  echo "./build.sh sha256sum README.md does not print the digest of README.md" >&2
  exit 1
}
[ "$1" = yes ] || exit 0
# The static suite reuses build/, as ./test.sh does.
for link in static shared; do
  dir=$([ $link = static ] && echo build || echo build-shared)
  echo "== '"$release"': the test suite, $link"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMULTISUM_LINK=$link \
    -DMULTISUM_BUILD_TESTS=ON -DMULTISUM_BUILD_BENCH=OFF >/dev/null
  cmake --build "$dir" -j"$(nproc)" >"$dir.log" 2>&1 || {
    cat "$dir.log"
    exit 1
  }
  ctest --test-dir "$dir" -j"$(nproc)" --output-on-failure --timeout 600
done'
status=0
OVERLAY=$work enter "$base" bash -c "$job" job "$with_tests" || status=$?

if [ -x "$work/upper/src/build/multisum" ]; then
  mkdir -p "build-$release"
  cp "$work/upper/src/build/multisum" "build-$release/multisum"
  echo "build-$release/multisum: built on Debian $release"
fi
[ $status -eq 0 ] || {
  say "FAILED"
  exit 1
}
