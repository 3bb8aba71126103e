// SPDX-License-Identifier: Apache-2.0
#include "install/install_shortcut.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "digest/hash.h"
#include "install/link_source.h"
#include "pathutil/clean.h"
#include "pathutil/descriptor.h"
#include "pathutil/exe_path.h"
#include "pathutil/large_files.h"  // IWYU pragma: keep
#include "pathutil/output.h"
#include "pathutil/retry.h"
#include "pathutil/run_stop.h"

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

// The directory to install into: its absolute, lexically cleaned name, which
// the report shows, and the directory itself, opened.
struct TargetDirectory {
  std::string path;
  Descriptor fd;
};

// Opens `dir` and makes its name absolute; nothing when the working
// directory's name is needed and cannot be had, or when `dir` is no
// directory. A relative `dir` is opened from the working directory that was
// checked against the name, not by that name again: a symbolic link swapped
// into the name in between would send the links elsewhere. Leading ".."
// elements go lexically against the name, as the report shows them, so such
// a `dir` is opened by its absolute name.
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

// Makes `name` in directory `dir_fd` a further name of `source`: 0, or the
// errno of the failure. Never replaces an existing entry: linkat fails on
// one, and that failure is the answer.
int LinkProgram(const LinkSource& source, int dir_fd, const std::string& name) {
  const int rc = RetryInterrupted(
      [&] { return linkat(AT_FDCWD, source.path.c_str(), dir_fd, name.c_str(), source.flags); });
  return rc == 0 ? 0 : errno;
}

// "为 LINK\t<<===>>\tEXE 创建了硬链接" on success, "... 创建链接错误" on failure.
std::string ReportLine(std::string_view link_path, std::string_view exe, bool made) {
  std::string line = "为 ";
  line += link_path;
  line += "\t<<===>>\t";
  line += exe;
  line += made ? " 创建了硬链接\n" : " 创建链接错误\n";
  return line;
}

// Makes and reports the nine links; without a `source` it reports nine
// failures. The report may fail part way (a full disk, a closed pipe), but
// the links are the job: each one is still attempted, and only then is the
// failed write reported. Short of memory or descriptors, though, the next
// links would fail for a cause that no line gives: the run stops after that
// name's line and says why.
void LinkEveryName(const LinkSource* source, const std::string& exe, int dir_fd,
                   const std::string& dir_path) {
  // A closed pipe must not end the run by SIGPIPE before the last link; a
  // signal held back here is delivered when the mask is restored.
  sigset_t pipe_signal;
  sigset_t saved;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  const bool blocked = sigprocmask(SIG_BLOCK, &pipe_signal, &saved) == 0;

  int write_error = 0;
  int link_error = 0;
  for (std::string_view name : HashNames) {
    const std::string link_name(name);
    // Without a source every name fails, for no errno of its own.
    link_error = source != nullptr ? LinkProgram(*source, dir_fd, link_name) : -1;
    if (write_error == 0)
      write_error = WriteOutput(ReportLine(dir_path + link_name, exe, link_error == 0));
    if (IsResourceLimit(link_error)) break;
  }

  if (blocked) sigprocmask(SIG_SETMASK, &saved, nullptr);
  if (IsResourceLimit(link_error)) {
    if (write_error != 0) ReportWriteError(write_error);
    throw ResourceFailure(link_error);
  }
  if (write_error != 0) throw WriteFailure(write_error);
}

}  // namespace

void InstallShortcut(std::string_view dir) {
  int source_error = 0;
  const std::optional<std::string> exe = ExecutablePath(&source_error);
  std::optional<TargetDirectory> target = OpenTargetDirectory(dir);
  if (!target) return;
  // Without its own path (no /proc, a path too long to report) the program
  // cannot tell which file it runs from, and the report could not name it.
  std::optional<LinkSource> source;
  if (exe) source = OpenLinkSource(*exe, &source_error);
  // Cleaning leaves a final "/" only on the root itself.
  if (target->path.back() != '/') target->path += '/';
  LinkEveryName(source ? &*source : nullptr, exe.value_or(""), target->fd.get(), target->path);
  if (!source) {
    if (IsResourceLimit(source_error)) throw ResourceFailure(source_error);
    // Linking whatever the executable path names (the dynamic loader, when
    // the program was started through it) would give the names to another
    // program.
    throw RunStop("cannot install: the running program's own file cannot be determined\n", 1);
  }
}

}  // namespace multisum
