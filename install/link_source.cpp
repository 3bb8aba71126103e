// SPDX-License-Identifier: Apache-2.0
#include "install/link_source.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/sysmacros.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "pathutil/descriptor.h"
#include "pathutil/large_files.h"  // IWYU pragma: keep
#include "pathutil/output.h"
#include "pathutil/retry.h"

namespace multisum {
namespace {

#if defined(__linux__)

// An address inside this program's own code.
uintptr_t OwnCodeAddress() {
  // The one way to learn where code lies is its address; Linux allows the cast.
  // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast)
  return reinterpret_cast<uintptr_t>(&OwnCodeAddress);
}

// The whole text of the /proc file at `path`; nothing, with the errno in
// `*error`, when it cannot be read.
std::optional<std::string> ReadProcFile(const char* path, int* error) {
  const int fd = RetryInterrupted([&] { return open(path, O_RDONLY | O_CLOEXEC); });
  if (fd < 0) {
    *error = errno;
    return std::nullopt;
  }
  const Descriptor file(fd);
  std::string text;
  char buf[4096];
  for (;;) {
    const ssize_t n = RetryInterrupted([&] { return read(fd, buf, sizeof buf); });
    if (n > 0) {
      text.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      return text;
    } else {
      *error = errno;
      return std::nullopt;
    }
  }
}

// Where the kernel put the code of the file that it started, the one that
// /proc/self/exe names: fields 26 and 27 of /proc/self/stat. Nothing when
// they are not shown (an emulator may show zeros), or, with the errno in
// `*error`, when the file cannot be read.
std::optional<std::pair<uintptr_t, uintptr_t>> KernelCodeRange(int* error) {
  const std::optional<std::string> text = ReadProcFile("/proc/self/stat", error);
  if (!text) return std::nullopt;
  // The command name in parentheses may hold anything, ")" included.
  const size_t paren = text->rfind(')');
  if (paren == std::string::npos) return std::nullopt;
  // The fields are numbers and one-letter states, apart by single spaces
  // (strtoull reads up to the next one).
  const char* field = text->c_str() + paren + 1;
  uintptr_t start = 0;
  for (int n = 3; (field = std::strchr(field, ' ')) != nullptr; ++n) {  // the state is field 3
    ++field;
    if (n == 26) start = static_cast<uintptr_t>(std::strtoull(field, nullptr, 10));
    if (n == 27) {
      const auto end = static_cast<uintptr_t>(std::strtoull(field, nullptr, 10));
      if (start == 0 && end == 0) return std::nullopt;
      return std::make_pair(start, end);
    }
  }
  return std::nullopt;
}

// Whether the mapping that holds `address` comes from the file `file`, by
// /proc/self/maps; false, with the errno in `*error`, when that cannot be
// read.
bool MappedFrom(uintptr_t address, const struct stat& file, int* error) {
  const std::optional<std::string> maps = ReadProcFile("/proc/self/maps", error);
  if (!maps) return false;
  for (size_t from = 0, to = 0; from < maps->size(); from = to + 1) {
    to = std::min(maps->find('\n', from), maps->size());
    const std::string line = maps->substr(from, to - from);
    unsigned long long start = 0;
    unsigned long long end = 0;
    unsigned int dev_major = 0;
    unsigned int dev_minor = 0;
    unsigned long long inode = 0;
    // NOLINTNEXTLINE(cert-err34-c): a line that does not parse is passed over
    if (std::sscanf(line.c_str(), "%llx-%llx %*s %*x %x:%x %llu", &start, &end, &dev_major,
                    &dev_minor, &inode) != 5 ||
        address < start || address >= end) {
      continue;
    }
    return dev_major == major(file.st_dev) && dev_minor == minor(file.st_dev) &&
           inode == file.st_ino;
  }
  return false;
}

// Whether the file open at `exe` holds the code now running. It need not:
// started as "ld.so PROGRAM", the process's executable is the dynamic
// loader, which then maps PROGRAM itself. The kernel's code range of the
// file it started settles it; where that is not shown, the file of the
// mapping that holds this code is compared with `exe`. False, with the
// errno in `*error`, when it cannot be told.
bool HoldsRunningCode(int exe, int* error) {
  const uintptr_t here = OwnCodeAddress();
  int stat_error = 0;
  if (const auto range = KernelCodeRange(&stat_error)) {
    return range->first <= here && here < range->second;
  }
  if (IsResourceLimit(stat_error)) {
    *error = stat_error;
    return false;
  }
  struct stat file;
  if (fstat(exe, &file) != 0) {
    *error = errno;
    return false;
  }
  return MappedFrom(here, file, error);
}

#endif

}  // namespace

// On Linux the running program's own file, held open from /proc/self/exe and
// linked through /proc/self/fd. (Under user-mode emulation /proc/self/exe
// names the emulator to the kernel, but opening it gives the emulated
// program, so the descriptor is what counts.)
std::optional<LinkSource> OpenLinkSource([[maybe_unused]] const std::string& exe,
                                         [[maybe_unused]] int* error) {
#if defined(__linux__)
  const int fd = RetryInterrupted([] { return open("/proc/self/exe", O_PATH | O_CLOEXEC); });
  if (fd < 0) {
    *error = errno;
    return std::nullopt;
  }
  Descriptor exe_file(fd);
  if (!HoldsRunningCode(fd, error)) return std::nullopt;
  return LinkSource{"/proc/self/fd/" + std::to_string(fd), AT_SYMLINK_FOLLOW, std::move(exe_file)};
#else
  return LinkSource{exe, 0, Descriptor()};
#endif
}

}  // namespace multisum
