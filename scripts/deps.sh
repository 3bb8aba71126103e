#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Makes sure the tools and libraries that building and testing need are
# present. It looks for each one itself (any system, packaged or not) and
# only names what is missing: as root with apt-get, it installs the Debian
# packages that provide them; otherwise it prints the command to run (or,
# without apt, what to install) and fails. Exits 75 when apt-get itself
# fails (packages the archive cannot give, or cannot be reached). What it
# installs, and why, it says on standard error before apt-get starts.
# Usage: scripts/deps.sh build          compiler, CMake, Ninja, pkg-config, libcrypto 3
#                                       (and what its static link needs)
#        scripts/deps.sh suite          the above, GoogleTest and what the CTest
#                                       suite itself uses
#        scripts/deps.sh test           the above and the tools of the whole ./test.sh
#        scripts/deps.sh distro         what scripts/distro.sh needs (mmdebstrap)
#        scripts/deps.sh package        what packaging/deb_build.sh needs in its chroot
#        scripts/deps.sh cross ARCH     a cross toolchain and the target's libraries
#                                       (ARCH: i386, armhf or arm64)
#        scripts/deps.sh cross-test ARCH  the above, the target's GoogleTest, qemu-user
#                                       and what the CTest suite itself uses
set -euo pipefail

mode=${1:-build}

# The checks compile several programs, seconds of work that ./build.sh would
# repeat on every run: for build, suite and test, a run whose checks all
# passed is remembered in build/deps-MODE.checked of this clone, with a key
# of everything they read (see cache_key), and a later run with the same key
# checks nothing. Given as a string (bash -c "$script", as scripts/distro.sh
# runs it in a chroot) the script has no file, and no clone to keep it in.
self=${BASH_SOURCE[0]:-}
cache_file=""
if [[ $mode == build || $mode == suite || $mode == test ]] && [ -n "$self" ] && [ -f "$self" ] &&
  command -v sha256sum >/dev/null; then
  [[ $self == */* ]] && cache_file=${self%/*}/../build/deps-$mode.checked || cache_file=../build/deps-$mode.checked
fi

# cache_key FILE...: a digest of this script, the mode, the environment that
# the compiler, pkg-config and the tool look-ups read, the package database
# (any package installed or removed) and each FILE the checks used (the
# tools found, the compiler's inputs), so that a file removed or replaced
# outside the package manager counts too.
cache_key() {
  {
    cat "$self"
    echo "$mode"
    local name
    for name in CXX PATH CPATH C_INCLUDE_PATH CPLUS_INCLUDE_PATH LIBRARY_PATH GCC_EXEC_PREFIX \
      COMPILER_PATH $(compgen -v PKG_CONFIG); do
      printf '%s=%s\n' "$name" "${!name-}"
    done
    stat -L -c '%n %i %s %y' /var/lib/dpkg/status "$@" 2>&1 || :
  } | sha256sum
}

# Whether the checks passed before with the key they would have now.
remembered() {
  local key
  local -a files=()
  [ -n "$cache_file" ] && [ -f "$cache_file" ] || return 1
  { read -r key && mapfile -t files; } <"$cache_file" || return 1
  [ "$key" = "$(cache_key "${files[@]}")" ]
}

# Remembers that the checks just made all passed; a clone that cannot be
# written to only checks every time. build/ is made only in a clone of the
# user's own: made by root (sudo) in someone else's, it would stop their
# cmake -B build.
remember() {
  local -a files=()
  local dir=${cache_file%/*}
  # The key needs GNU stat's -c.
  [ -n "$cache_file" ] && stat -L -c %i / >/dev/null 2>&1 || return 0
  if [ ! -d "$dir" ]; then
    [ -O "${dir%/*}" ] && mkdir "$dir" 2>/dev/null || return 0
  fi
  mapfile -t files < <(printf '%s\n' "${used[@]}" | awk 'NF && !seen[$0]++')
  if { cache_key "${files[@]}" && printf '%s\n' "${files[@]}"; } 2>/dev/null >"$cache_file.new"; then
    mv -f "$cache_file.new" "$cache_file" 2>/dev/null || :
  fi
  rm -f "$cache_file.new" 2>/dev/null || :
}

if remembered; then
  exit 0
fi
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# need PACKAGE DESCRIPTION CHECK...: PACKAGE is wanted unless CHECK succeeds.
need() {
  local pkg=$1 desc=$2
  shift 2
  if ! "$@" >/dev/null 2>&1; then
    want "$pkg" "$desc"
  fi
}

# want PACKAGE DESCRIPTION: PACKAGE is wanted, for what DESCRIPTION says
# (`why` gathers every reason of a package, for the messages).
want() {
  missing+=("$1")
  what+=("$2")
  why[$1]+="${why[$1]:+; }$2"
}

# have NAME: whether the command NAME is here; its file counts for the key.
have() {
  local path
  path=$(type -P "$1") || return 1
  used+=("$path")
  echo "$path"
}

# present FILE: whether FILE is there; it counts for the key.
present() {
  used+=("$1")
  [ -e "$1" ]
}

# builds CXX SOURCE ARGS...: whether SOURCE compiles and links with CXX, a
# command that may carry words of its own ("ccache g++", "g++ -m32").
builds() {
  local -a words
  read -ra words <<<"$1"
  local source=$2
  shift 2
  [ ${#words[@]} -gt 0 ] && have "${words[0]}" >/dev/null || return 1
  printf '%s\n' "$source" >"$scratch/check.cpp"
  # The headers read (-MD) and the files linked (-t) count for the key.
  "${words[@]}" -std=c++20 "$scratch/check.cpp" -o "$scratch/check" \
    -MD -MF "$scratch/check.d" -Wl,-t "$@" >"$scratch/check.t" || return 1
  note_inputs
}

# Adds the compiler's inputs of the last check to `used`: the dependency
# file's words and the linker's trace (an archive member as its archive).
note_inputs() {
  local file
  while read -r file; do
    file=${file%%(*}
    [[ $file == /* && $file != "$scratch"/* && -e $file ]] && used+=("$file")
  done < <(tr -s ' \\' '\n\n' <"$scratch/check.d" 2>/dev/null; cat "$scratch/check.t")
  return 0
}

# A compiler that cannot build even a plain C++20 program would make every
# library look missing: it is checked first, and the libraries only with a
# compiler that works.
plain_program='#include <version>
int main() { return 0; }'
compiler_works() { builds "$1" "$plain_program"; }

crypto_program='#include <openssl/evp.h>
int main() { return EVP_MD_fetch(nullptr, "SHA256", nullptr) == nullptr; }'
gtest_program='#include <gtest/gtest.h>
TEST(Deps, Present) {}'

# pkg-config for the target's own libraries: a cross build must not be told
# about the build machine's.
target_pkg_config() {
  if [ -n "${multiarch:-}" ]; then
    PKG_CONFIG_LIBDIR=/usr/lib/$multiarch/pkgconfig:/usr/share/pkgconfig pkg-config "$@"
  else
    pkg-config "$@"
  fi
}

# The libraries a static link of libcrypto needs, as its pkg-config file
# states them: OpenSSL may be built with zlib, zstd or more, and a static
# link must name each. Without the file (libssl-dev missing) the libraries
# the machine's shared libcrypto 3 was linked with, which are the same, so
# that one round names every package; without either, the minimum.
crypto_static_flags() {
  have pkg-config >/dev/null && target_pkg_config --static --libs-only-l libcrypto 2>/dev/null ||
    echo "-lcrypto $(shared_crypto_libraries) -ldl -pthread"
}

# -lLIB for each library that this machine's own shared libcrypto.so.3 (of
# libssl3, which Debian 13's apt itself needs) is linked with; nothing for a
# cross build or where there is none. It lies beside the C library that
# bash runs with.
shared_crypto_libraries() {
  local libc_dir dir
  [ -z "${multiarch:-}" ] && have ldd >/dev/null || return 0
  libc_dir=$(ldd "$BASH" 2>/dev/null | sed -n 's|.*=> \(/[^ ]*\)/libc\.so\.6 .*|\1|p')
  [ -n "$libc_dir" ] || return 0
  for dir in "$libc_dir" "/usr$libc_dir"; do
    if [ -e "$dir/libcrypto.so.3" ]; then
      ldd "$dir/libcrypto.so.3" 2>/dev/null |
        sed -n 's|^[[:space:]]*lib\([^ /]*\)\.so\.[0-9.]* =>.*|-l\1|p' | tr '\n' ' '
      return 0
    fi
  done
}

# The Debian package that holds libLIB.a: libLIB-dev, or else the -dev
# package named after the source package of the shared libLIB (zlib's
# libz.so.1 comes from the source "zlib"); the first one apt can install.
# Without apt's lists, libLIB-dev.
dev_package_for_lib() {  # dev_package_for_lib LIB CXX SUFFIX
  local lib=$1 suffix=$3 dir runtime source candidate
  local -a candidates=("lib$lib-dev")
  local -a words
  read -ra words <<<"$2"
  dir=${multiarch:-$("${words[@]}" -print-multiarch 2>/dev/null || true)}
  if have dpkg-query >/dev/null; then
    runtime=$(dpkg-query -S "*/${dir:+$dir/}lib$lib.so.*" 2>/dev/null | sed -n '1s/: .*//p')
    if [ -n "$runtime" ]; then
      source=$(dpkg-query -W -f='${source:Package}' "$runtime" 2>/dev/null || true)
      [ -n "$source" ] && candidates+=("$source-dev" "lib$source-dev")
    fi
  fi
  if have apt-get >/dev/null; then
    for candidate in "${candidates[@]}"; do
      if apt-get -s -qq install "$candidate$suffix" >/dev/null 2>&1; then
        echo "$candidate$suffix"
        return
      fi
    done
  fi
  echo "${candidates[0]}$suffix"
}

# The compiler, libcrypto 3 (static for the default link, shared for the
# others) and, for tests, GoogleTest, checked with compiler CXX.
need_libraries() {  # need_libraries CXX SUFFIX WITH_GTEST
  local cxx=$1 suffix=$2 flag extra_missing=no
  local -a flags
  read -ra flags <<<"$(crypto_static_flags)"
  # Each library besides libcrypto and the C library's own parts is judged
  # on its own, so that the right package is named.
  for flag in "${flags[@]}"; do
    case $flag in
    -lcrypto | -ldl | -lpthread | -lm | -lrt | -lc) ;;
    -l?*)
      if ! builds "$cxx" "$plain_program" -static "$flag" >/dev/null 2>&1; then
        want "$(dev_package_for_lib "${flag#-l}" "$cxx" "$suffix")" \
          "static lib${flag#-l} for $cxx (libcrypto's static link needs it)"
        extra_missing=yes
      fi
      ;;
    esac
  done
  if [ $extra_missing = no ]; then
    need "libssl-dev$suffix" "OpenSSL 3 headers and static libcrypto for $cxx" \
      builds "$cxx" "$crypto_program" -static "${flags[@]}"
  fi
  need "libssl-dev$suffix" "shared libcrypto 3 for $cxx" builds "$cxx" "$crypto_program" -lcrypto
  if [ "$3" = yes ]; then
    need "libgtest-dev$suffix" "GoogleTest for $cxx" \
      builds "$cxx" "$gtest_program" -lgtest -lgtest_main -pthread
  fi
}

case $mode in
build | suite | test | distro | package) ;;
cross | cross-test)
  arch=${2:-}
  case $arch in
  i386) triplet=i686-linux-gnu multiarch=i386-linux-gnu qemu=qemu-i386-static ;;
  armhf) triplet=arm-linux-gnueabihf multiarch=arm-linux-gnueabihf qemu=qemu-arm-static ;;
  arm64) triplet=aarch64-linux-gnu multiarch=aarch64-linux-gnu qemu=qemu-aarch64-static ;;
  *)
    echo "usage: $0 $mode i386|armhf|arm64" >&2
    exit 2
    ;;
  esac
  ;;
*)
  echo "usage: $0 [build|suite|test|distro|package|cross ARCH|cross-test ARCH]" >&2
  exit 2
  ;;
esac

# A compiler named by CXX is the user's choice: no package can stand in for
# it, so when it does not work that is said, and nothing is installed.
if [[ $mode == build || $mode == suite || $mode == test ]] && [ -n "${CXX:-}" ] && ! compiler_works "$CXX"; then
  read -ra cxx_words <<<"$CXX"
  if [ ${#cxx_words[@]} -eq 0 ] || ! have "${cxx_words[0]}" >/dev/null; then
    echo "The C++ compiler CXX='$CXX' was not found: set CXX to a C++20 compiler, or unset it to use c++." >&2
  else
    echo "The C++ compiler CXX='$CXX' cannot build a plain C++20 program: set CXX to a working C++20 compiler, or unset it to use c++." >&2
  fi
  exit 1
fi

# What each mode is for, in the messages.
case $mode in
build) purpose="Building multisum" ;;
suite) purpose="Building multisum and running its test suite" ;;
test) purpose="./test.sh" ;;
distro) purpose="scripts/distro.sh" ;;
package) purpose="packaging/deb_build.sh" ;;
cross) purpose="A cross build for $arch" ;;
cross-test) purpose="A cross build for $arch and its tests" ;;
esac

# Fills `missing` (Debian packages, one per missing part), `what` (the same
# in words), `why` (each package's reasons) and `used` (what the checks read).
declare -A why
check() {
  missing=()
  what=()
  why=()
  used=()
  case $mode in
  build | suite | test)
    need cmake "CMake" have cmake
    need ninja-build "Ninja" have ninja
    need pkg-config "pkg-config" have pkg-config
    need g++ "a C++20 compiler (${CXX:-c++})" compiler_works "${CXX:-c++}"
    if compiler_works "${CXX:-c++}"; then
      need_libraries "${CXX:-c++}" "" "$([ "$mode" = build ] && echo no || echo yes)"
    else
      want_libraries_without_compiler
    fi
    ;;
  cross | cross-test)
    need cmake "CMake" have cmake
    need ninja-build "Ninja" have ninja
    need pkg-config "pkg-config" have pkg-config
    need "crossbuild-essential-$arch" "the cross compiler $triplet-g++" compiler_works "$triplet-g++"
    if compiler_works "$triplet-g++"; then
      need_libraries "$triplet-g++" ":$arch" "$([ "$mode" = cross-test ] && echo yes || echo no)"
    else
      missing+=("libssl-dev:$arch")
      [ "$mode" = cross-test ] && missing+=("libgtest-dev:$arch")
    fi
    if [ "$mode" = cross-test ]; then
      need qemu-user-static "user-mode emulation ($qemu)" have "$qemu"
      # The test programs are linked dynamically and run on the target's own
      # loader and C++ runtime.
      need "libstdc++6:$arch" "the target's C++ runtime" test -e "/usr/lib/$multiarch/libstdc++.so.6"
    fi
    ;;
  distro)
    need mmdebstrap "mmdebstrap" have mmdebstrap
    ;;
  package)
    need build-essential "build-essential" present /usr/share/build-essential/list
    need dpkg-dev "dpkg-buildpackage" have dpkg-buildpackage
    need debhelper "debhelper (dh)" have dh
    need lintian "lintian" have lintian
    ;;
  esac
  [[ $mode == suite || $mode == test || $mode == cross-test ]] && check_suite_tools
  [ "$mode" = test ] && check_test_tools
  return 0
}

# Without a compiler nothing can be compiled to check the libraries: they
# are wanted alongside it, those libcrypto's static link needs (as the
# shared libcrypto tells) unless their package is installed already, and
# GoogleTest for the tests.
want_libraries_without_compiler() {
  local flag pkg
  want libssl-dev "OpenSSL 3 headers and libcrypto"
  for flag in $(shared_crypto_libraries); do
    case $flag in
    -lcrypto | -ldl | -lpthread | -lm | -lrt | -lc) ;;
    -l?*)
      pkg=$(dev_package_for_lib "${flag#-l}" "" "")
      dpkg-query -W -f='${Status}\n' "$pkg" 2>/dev/null | grep -q ' installed$' ||
        want "$pkg" "static lib${flag#-l} (libcrypto's static link needs it)"
      ;;
    esac
  done
  [ "$mode" = build ] || want libgtest-dev "GoogleTest"
}

# The man page check of the CTest suite.
check_suite_tools() {
  need groff-base "groff (the man page check)" have groff
  need mandoc "mandoc (the man page check)" have mandoc
}

check_test_tools() {
  # The peak-memory figure of the quick benchmark and the package checks.
  need time "GNU time (/usr/bin/time)" present /usr/bin/time
  need lintian "lintian" have lintian
  need dpkg-dev "dpkg-deb and dpkg-shlibdeps" have dpkg-shlibdeps
  # Fuzzing (libFuzzer comes with clang's runtime libraries) and static analysis.
  need clang "clang" have clang++
  need libclang-rt-14-dev "libFuzzer and the sanitizer runtimes for clang" \
    builds clang++ 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' \
    -fsanitize=fuzzer,address,undefined
  need clang-tidy "clang-tidy" have clang-tidy
  need cppcheck "cppcheck" have cppcheck
  need iwyu "include-what-you-use" have include-what-you-use
  need iwyu "iwyu_tool (of include-what-you-use)" eval 'have iwyu_tool || have iwyu_tool.py'
}

# Sorts and dedups `missing`: one package may provide several missing parts.
dedup_missing() {
  [ ${#missing[@]} -gt 0 ] || return 0
  mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)
}

# The missing packages, one a line, each with what it is wanted for.
explain() {
  local pkg
  for pkg in "${missing[@]}"; do
    printf '  %-22s %s\n' "$pkg" "${why[$pkg]:-}"
  done
}

check
if [ ${#missing[@]} -eq 0 ]; then
  remember
  exit 0
fi
dedup_missing

if ! have apt-get >/dev/null; then
  echo "$purpose needs what is missing here:" >&2
  printf '  %s\n' "${what[@]}" >&2
  echo "Install them with your system's package manager (on Debian: ${missing[*]})." >&2
  exit 1
fi
archs=()
for pkg in "${missing[@]}"; do
  [[ $pkg == *:* ]] && archs+=("${pkg#*:}")
done
if [ ${#archs[@]} -gt 0 ]; then
  # Packages of another architecture come from Debian's multiarch archive.
  mapfile -t archs < <(printf '%s\n' "${archs[@]}" | sort -u)
fi
if [ "$(id -u)" -ne 0 ]; then
  {
    echo "$purpose needs these Debian packages, which are missing:"
    explain
    echo "Install them all with (or run this as root, which installs them itself):"
    echo -n "  "
    for a in "${archs[@]}"; do echo -n "sudo dpkg --add-architecture $a && "; done
    echo "sudo apt-get update && sudo apt-get install -y --no-install-recommends ${missing[*]}"
  } >&2
  exit 1
fi

{
  echo "$purpose needs these Debian packages, which are missing:"
  explain
  echo "Installing them with apt-get (from the Debian archive; a minute or more)."
} >&2

# apt-get failing is the archive's doing (or the network's), not a fault of
# what was asked for: said with a status of its own. What apt-get prints goes
# to standard output, for the caller's log.
apt() {
  if ! apt-get -o DPkg::Lock::Timeout=900 "$@" 2>&1; then
    echo "deps.sh: apt-get $1 failed: the packages cannot be had from the archive" >&2
    exit 75
  fi
}
for a in "${archs[@]}"; do dpkg --add-architecture "$a"; done
export DEBIAN_FRONTEND=noninteractive
apt update -qq
# Fresh package lists may name a library's package better than none did.
check
dedup_missing
# Some needs may show only once others are met (a pkg-config file that
# comes with libssl-dev naming more libraries than the shared libcrypto): a
# few rounds, as long as each one installs something new.
installed=()
for round in 1 2 3; do
  if [ ${#missing[@]} -eq 0 ]; then
    remember
    exit 0
  fi
  new=()
  for pkg in "${missing[@]}"; do
    [[ " ${installed[*]} " == *" $pkg "* ]] || new+=("$pkg")
  done
  [ ${#new[@]} -eq 0 ] && break
  echo "deps.sh: apt-get install ${new[*]}" >&2
  apt install -y -qq --no-install-recommends "${new[@]}"
  installed+=("${new[@]}")
  # A package may install and still not give what was wanted (another
  # compiler than the one checked, a library of the wrong version).
  check
  dedup_missing
done
if [ ${#what[@]} -gt 0 ]; then
  echo "Still missing after installing:" >&2
  printf '  %s\n' "${what[@]}" >&2
  exit 1
fi
