#include "install/install_shortcut.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "digest/hash.h"
#include "pathutil/clean.h"
#include "pathutil/exe_path.h"
#include "pathutil/large_files.h"
#include "pathutil/output.h"

namespace multisum {
namespace {

// The name the system reports for the current directory, or nothing when it
// has none (the directory was removed, or a parent cannot be read).
std::optional<std::string> CurrentDirectoryFromSystem() {
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    if (getcwd(buf.data(), buf.size()) != nullptr) return std::string(buf.data());
    if (errno == ERANGE) {
      buf.resize(buf.size() * 2);
    } else if (errno != EINTR) {
      return std::nullopt;
    }
  }
}

// The working directory's name. PWD is preferred when it really names the
// current directory, so that a directory reached through a symbolic link is
// reported under the path the user typed; a stale PWD is not trusted.
std::optional<std::string> WorkingDirectoryName() {
  const char* pwd = std::getenv("PWD");
  if (pwd != nullptr && pwd[0] == '/') {
    struct stat dot;
    if (stat(".", &dot) != 0) return std::nullopt;
    struct stat named;
    if (stat(pwd, &named) == 0 && named.st_dev == dot.st_dev && named.st_ino == dot.st_ino) {
      return std::string(pwd);
    }
  }
  return CurrentDirectoryFromSystem();
}

// `dir` as an absolute, lexically cleaned path, or nothing when the working
// directory's name is needed and cannot be had.
std::optional<std::string> AbsoluteDirectory(std::string_view dir) {
  if (!dir.empty() && dir.front() == '/') return LexicalClean(dir);
  std::optional<std::string> cwd = WorkingDirectoryName();
  if (!cwd) return std::nullopt;
  *cwd += '/';
  *cwd += dir;
  return LexicalClean(*cwd);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Makes `link_path` a further name of `target`. Never replaces an existing
// entry: link() fails on one, and that failure is the answer.
bool MakeHardLink(const std::string& target, const std::string& link_path) {
  int rc;
  while ((rc = link(target.c_str(), link_path.c_str())) != 0 && errno == EINTR) {
  }
  return rc == 0;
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

}  // namespace

void InstallShortcut(std::string_view dir) {
  const std::optional<std::string> exe = ExecutablePath();
  if (!exe) return;
  std::optional<std::string> dir_path = AbsoluteDirectory(dir);
  if (!dir_path || !IsDirectory(*dir_path)) return;
  // Cleaning leaves a final "/" only on the root itself.
  if (dir_path->back() != '/') *dir_path += '/';

  for (std::string_view name : HashNames) {
    const std::string link_path = *dir_path + std::string(name);
    WriteLine(ReportLine(link_path, *exe, MakeHardLink(*exe, link_path)));
  }
}

}  // namespace multisum
