// SPDX-License-Identifier: Apache-2.0
#include "pathutil/exe_path.h"

#include <cerrno>
#include <climits>
#include <vector>

#if defined(__APPLE__)
#include <mach-o/dyld.h>
#elif defined(__FreeBSD__) || defined(__NetBSD__)
#include <sys/sysctl.h>
#include <sys/types.h>
#elif defined(__linux__)
#include <unistd.h>
#else
// The command names work only if the program can find its own file: without
// a way to ask, every name would silently act as the plain program.
// cppcheck-suppress preprocessorErrorDirective ; it tries every branch
#error "Unsupported system: no way known to find the own executable (Linux, FreeBSD, NetBSD, macOS)"
#endif

namespace multisum {
namespace {

// Nothing, with `err` in `*error` when the caller asked for it.
std::optional<std::string> Failure(int err, int* error) {
  if (error != nullptr) *error = err;
  return std::nullopt;
}

}  // namespace

#if defined(__APPLE__)

std::optional<std::string> ExecutablePath(int* error) {
  uint32_t size = 0;
  _NSGetExecutablePath(nullptr, &size);
  std::vector<char> buf(size + 1);
  // It fails only when the buffer is too small, and sets no errno.
  if (_NSGetExecutablePath(buf.data(), &size) != 0) return Failure(ENAMETOOLONG, error);
  return std::string(buf.data());
}

#elif defined(__FreeBSD__) || defined(__NetBSD__)

std::optional<std::string> ExecutablePath(int* error) {
#if defined(__FreeBSD__)
  int mib[4] = {CTL_KERN, KERN_PROC, KERN_PROC_PATHNAME, -1};
#else
  int mib[4] = {CTL_KERN, KERN_PROC_ARGS, -1, KERN_PROC_PATHNAME};
#endif
  size_t size = 0;
  if (sysctl(mib, 4, nullptr, &size, nullptr, 0) != 0) return Failure(errno, error);
  if (size == 0) return Failure(ENOENT, error);
  std::vector<char> buf(size);
  if (sysctl(mib, 4, buf.data(), &size, nullptr, 0) != 0) return Failure(errno, error);
  return std::string(buf.data());
}

#elif defined(__linux__)

std::optional<std::string> ExecutablePath(int* error) {
  // readlink does not say whether it truncated, so grow until it fits.
  for (size_t size = PATH_MAX;; size *= 2) {
    std::vector<char> buf(size);
    ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return Failure(errno, error);
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), n);
  }
}

#endif

}  // namespace multisum
