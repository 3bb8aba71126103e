// SPDX-License-Identifier: Apache-2.0
#include "install/install_shortcut.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>
#include <string>

#include "digest/hash.h"
#include "install/link_source.h"
#include "install/target_directory.h"
#include "pathutil/descriptor.h"
#include "pathutil/exe_path.h"
#include "pathutil/large_files.h"  // IWYU pragma: keep
#include "pathutil/output.h"
#include "pathutil/retry.h"
#include "pathutil/run_stop.h"

namespace multisum {
namespace {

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
