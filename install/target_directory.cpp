// SPDX-License-Identifier: Apache-2.0
#include "install/target_directory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "pathutil/clean.h"
#include "pathutil/large_files.h"  // IWYU pragma: keep
#include "pathutil/output.h"
#include "pathutil/retry.h"

namespace multisum {
namespace {

// The name the system reports for the current directory, or nothing when it
// has none (the directory was removed, or a parent cannot be read).
std::optional<std::string> CurrentDirectoryFromSystem() {
  std::vector<char> buf(PATH_MAX);
  while (RetryInterrupted([&] { return getcwd(buf.data(), buf.size()); }) == nullptr) {
    if (IsResourceLimit(errno)) throw ResourceFailure(errno);
    if (errno != ERANGE) return std::nullopt;
    buf.resize(buf.size() * 2);
  }
  return std::string(buf.data());
}

// Whether `path` has a "." or ".." element. After a symbolic link, ".."
// leads to the link target's parent while lexical cleaning drops the link
// instead, so such a PWD may pass the same-file test and still send relative
// paths elsewhere (which is why `pwd -L` refuses it too).
bool HasDotElement(std::string_view path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view element = path.substr(start, end - start);
    if (element == "." || element == "..") return true;
    start = end + 1;
  }
  return false;
}

// Opens the directory at `path`, relative to `at` (following symbolic
// links) once, so that every link lands in that very directory even if a
// component of the path is swapped meanwhile. Only search permission is
// needed, as for a path. None when it is missing or not a directory; out of
// descriptors or memory the run stops, as it cannot tell whether it is one.
Descriptor OpenDirectory(int at, const std::string& path) {
#if defined(O_PATH)
  constexpr int kFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#elif defined(O_SEARCH)
  constexpr int kFlags = O_SEARCH | O_DIRECTORY | O_CLOEXEC;
#else
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
  const int fd = RetryInterrupted([&] { return openat(at, path.c_str(), kFlags); });
  if (fd < 0 && IsResourceLimit(errno)) throw ResourceFailure(errno);
  return Descriptor(fd);
}

// The working directory's name, `cwd` being the working directory opened.
// PWD is preferred when it really names that directory, so that a directory
// reached through a symbolic link is reported under the path the user
// typed; a stale PWD is not trusted.
std::optional<std::string> WorkingDirectoryName(int cwd) {
  const char* pwd = std::getenv("PWD");
  if (pwd != nullptr && pwd[0] == '/' && !HasDotElement(pwd)) {
    struct stat dot;
    if (fstat(cwd, &dot) != 0) return std::nullopt;
    struct stat named;
    if (stat(pwd, &named) == 0 && named.st_dev == dot.st_dev && named.st_ino == dot.st_ino) {
      return std::string(pwd);
    }
  }
  return CurrentDirectoryFromSystem();
}

// Whether the cleaned relative path `path` climbs out of its start.
bool LeavesStart(std::string_view path) { return path == ".." || path.starts_with("../"); }

}  // namespace

std::optional<TargetDirectory> OpenTargetDirectory(std::string_view dir) {
  TargetDirectory target;
  if (!dir.empty() && dir.front() == '/') {
    target.path = LexicalClean(dir);
    target.fd = OpenDirectory(AT_FDCWD, target.path);
    if (!target.fd.valid()) return std::nullopt;
    return target;
  }
  std::optional<std::string> name;
  {
    const Descriptor cwd = OpenDirectory(AT_FDCWD, ".");
    if (!cwd.valid()) return std::nullopt;
    name = WorkingDirectoryName(cwd.get());
    if (!name) return std::nullopt;
    *name += '/';
    *name += dir;
    target.path = LexicalClean(*name);
    const std::string relative = LexicalClean(dir);
    target.fd = LeavesStart(relative) ? OpenDirectory(AT_FDCWD, target.path)
                                      : OpenDirectory(cwd.get(), relative);
  }  // the working directory is closed before anything else is opened
  if (!target.fd.valid()) return std::nullopt;
  return target;
}

}  // namespace multisum
