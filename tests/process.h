// SPDX-License-Identifier: Apache-2.0
// Runs the built program as a child process and captures what it does.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace multisum::blackbox {

struct RunOptions {
  // The file to execute; the built program by default.
  std::string exe;
  // The argument vector, argv[0] included.
  std::vector<std::string> argv;
  std::string stdin_data;
  // Working directory of the child; the parent's when empty.
  std::string cwd;
  // The child's whole environment; the parent's when unset.
  std::optional<std::vector<std::string>> env;
  // Give the child a standard input it cannot read from at all (closed).
  bool close_stdin = false;
  // Start the child with standard output or standard error closed; what it
  // writes there is then not captured.
  bool close_stdout = false;
  bool close_stderr = false;
  // Send standard output to this file (such as /dev/full) instead of the
  // captured pipe.
  std::string stdout_path;
  // Limits set on the child before it starts (RLIMIT_DATA, ...). With a
  // limit on descriptors, the child first closes every descriptor but the
  // three standard ones, so that only the program's own count.
  struct Limit {
    decltype(RLIMIT_NOFILE) resource;
    rlim_t value;
  };
  std::vector<Limit> limits;
};

struct RunResult {
  std::string out;
  std::string err;
  int exit_status = -1;  // -1 when ended by a signal
  int signal = 0;        // the signal that ended the child, or 0
};

// Whether this build runs under AddressSanitizer, which reserves terabytes
// of address space: memory limits on a child need another form there.
#if defined(__SANITIZE_ADDRESS__)
#define MULTISUM_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MULTISUM_TEST_ASAN 1
#endif
#endif

// The path of the built program under test.
const std::string& ProgramPath();

// Whether the program runs under user-mode emulation (a cross build whose
// programs this machine cannot start directly).
bool UnderEmulation();

// What to execve to run the file `exe` with the argument vector `argv`: the
// file itself, or, when it is a program of an emulated target, the emulator
// with `exe` as its guest. An empty `argv` cannot be passed to a guest; its
// argv[0] is then `exe`.
struct Command {
  std::string path;
  std::vector<std::string> argv;
};
Command CommandFor(const std::string& exe, const std::vector<std::string>& argv);

// The words that start the file `exe` (argv[0] being `exe`), through the
// emulator where it needs one: for tests whose child (timeout, setpriv, a
// shell) starts the program itself.
std::vector<std::string> CommandWordsFor(const std::string& exe);

// The same words, each single-quoted, for a shell script.
std::string ShellCommandFor(const std::string& exe);

// Replaces the calling (child) process by `exe` run with `argv` and the
// current environment, through the emulator where there is one; exits with
// 127 if that fails.
[[noreturn]] void ExecProgram(const std::string& exe, const std::vector<std::string>& argv);

// Runs the child to completion; stdin is fed from `stdin_data`.
RunResult RunChild(const RunOptions& options);

// Shorthand: runs `exe` (the program by default) with argv[0] = `exe` and the
// given arguments.
RunResult RunProgram(const std::vector<std::string>& args, const std::string& stdin_data = "",
                     const std::string& cwd = "", const std::string& exe = "");

// A fresh directory, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  // Joins a relative name onto the directory's path.
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Makes `dir`/`name` a further name of the program under test (a hard link,
// or a copy where linking is impossible) and returns its path.
std::string ProgramNamed(const TempDir& dir, const std::string& name);

// Expects the run to have printed exactly `out`, nothing on standard error,
// and ended with status 0.
void ExpectOnly(const RunResult& r, const std::string& out);

// Writes `content` to `path`, creating or truncating it.
void WriteFile(const std::string& path, const std::string& content);

// The whole content of the file at `path`; empty when it cannot be read.
std::string ReadFile(const std::string& path);

// The inode number of the entry at `path` (not following a final symbolic
// link), or 0 when there is none.
ino_t InodeOf(const std::string& path);

// Each command name in `dir` is a further name of `exe` and acts as its
// command.
void ExpectWorkingCommands(const std::string& dir, const std::string& exe);

}  // namespace multisum::blackbox
