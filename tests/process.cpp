// SPDX-License-Identifier: Apache-2.0
#include "tests/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

#include "digest/hash.h"

// Runs programs as child processes for the black-box tests, captures what they print and how they
// end, and supplies files and temporary directories to run them in. RunProgram fills in a
// RunOptions and hands it to RunChild, which passes the command through CommandFor, so a
// cross-compiled program starts under the emulator while host tools start directly. The child gets
// its streams from pipes, and the parent serves those from one poll loop before it collects the
// exit status. The checks at the end build on this: ExpectWorkingCommands compares inodes and then
// runs the linked names.
extern char** environ;

namespace multisum::blackbox {
namespace {

// The pointers lead into `strings`, so that vector must outlive the result and stay unchanged
// until execve. The closing null is the end mark execve needs; an empty input gives just that
// null.
std::vector<char*> CStrings(std::vector<std::string>& strings) {
  std::vector<char*> out;
  out.reserve(strings.size() + 1);
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// Keeps the other status flags. The two ends of a pipe have separate flags, so the child's end
// stays blocking.
void SetNonBlocking(int fd) { fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK); }

// In the child: sets `limits`, having closed all but the standard streams
// when descriptors are limited. False when a limit cannot be set.
bool SetLimits(const std::vector<RunOptions::Limit>& limits) {
  for (const RunOptions::Limit& limit : limits) {
    if (limit.resource == RLIMIT_NOFILE) {
      // A lowered limit does not close descriptors that are already open. Inherited ones would
      // keep their low numbers and leave the program fewer than the test means to allow.
      for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) close(fd);
    }
    const rlimit value = {limit.value, limit.value};
    if (setrlimit(limit.resource, &value) != 0) return false;
  }
  return true;
}

}  // namespace

const std::string& ProgramPath() {
  static const std::string path = MULTISUM_EXE;
  return path;
}

// The emulator command line, "|"-separated, when the tests were cross-compiled.
#ifndef MULTISUM_EMULATOR
#define MULTISUM_EMULATOR ""
#endif

namespace {

// "a|b|c" gives three words. Without a further bar, substr(0, npos) takes the whole rest and the
// loop ends; an empty setting gives no words.
std::vector<std::string> Emulator() {
  std::vector<std::string> words;
  std::string_view rest = MULTISUM_EMULATOR;
  while (!rest.empty()) {
    const size_t bar = rest.find('|');
    words.emplace_back(rest.substr(0, bar));
    rest = bar == std::string_view::npos ? std::string_view() : rest.substr(bar + 1);
  }
  return words;
}

// The ELF machine number of the file at `path`, or -1 for any other file.
int ElfMachine(const std::string& path) {
  constexpr unsigned char kMagic[] = {0x7f, 'E', 'L', 'F'};
  unsigned char header[20] = {};
  std::ifstream in(path, std::ios::binary);
  // A file shorter than the 20 bytes up to the end of e_machine fails here, as does one that
  // cannot be opened.
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return -1;
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return -1;
  // e_machine, in the file's byte order (EI_DATA: 1 little, 2 big endian).
  return header[5] == 2 ? header[18] << 8 | header[19] : header[19] << 8 | header[18];
}

// Whether `exe` is a program of the target, which only the emulator runs;
// the build machine's own tools (cmake) start directly. Under qemu-user,
// /proc/self/exe is the test executable itself, a program of the target.
bool NeedsEmulator(const std::string& exe) {
  static const int target = ElfMachine("/proc/self/exe");
  // Without the check on `target`, two files that are not ELF would match, as both give -1.
  return !Emulator().empty() && target >= 0 && ElfMachine(exe) == target;
}

}  // namespace

// Tells about the whole test run, whereas NeedsEmulator decides for one executable.
bool UnderEmulation() { return !Emulator().empty(); }

// With the emulator words {"/q", "-L", "/r"}, exe "/t/md5sum" and argv {"md5sum", "f"} become "/q
// -L /r -0 md5sum /t/md5sum f". The file to run and the name it sees thus stay independent, as
// with a plain execve. NeedsEmulator being true guarantees that front() has a word to return.
Command CommandFor(const std::string& exe, const std::vector<std::string>& argv) {
  if (!NeedsEmulator(exe)) return {exe, argv};
  std::vector<std::string> emulator = Emulator();
  Command command{emulator.front(), emulator};
  if (!argv.empty()) {
    // qemu-user's -0 sets the guest's argv[0].
    command.argv.insert(command.argv.end(), {"-0", argv.front()});
  }
  command.argv.push_back(exe);
  if (!argv.empty()) command.argv.insert(command.argv.end(), argv.begin() + 1, argv.end());
  return command;
}

// For command lines in which another tool, such as timeout or setpriv, starts the program.
// RunChild looks at that tool alone, so the emulator has to stand among the tool's operands.
std::vector<std::string> CommandWordsFor(const std::string& exe) {
  return CommandFor(exe, {exe}).argv;
}

std::string ShellCommandFor(const std::string& exe) {
  std::string words;
  for (const std::string& word : CommandWordsFor(exe)) {
    if (!words.empty()) words += ' ';
    words += '\'';
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : word) words += c == '\'' ? std::string("'\\''") : std::string(1, c);
    words += '\'';
  }
  return words;
}

// Replaces the calling process and does not return. On failure _exit skips the exit handlers and
// stdio buffers that a forked copy shares with its parent.
void ExecProgram(const std::string& exe, const std::vector<std::string>& argv) {
  Command command = CommandFor(exe, argv);
  auto c_argv = CStrings(command.argv);
  execve(command.path.c_str(), c_argv.data(), environ);
  _exit(127);
}

RunResult RunChild(const RunOptions& options) {
  // A child may end without reading all of its input; that must show up as
  // a short write here, not kill the test.
  (void)signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  // Close-on-exec keeps the original pipe ends out of the program; dup2 clears the flag on the
  // copies. A child that kept the write end of its own input would never see end of file.
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const std::string exe = options.exe.empty() ? ProgramPath() : options.exe;
  Command command = CommandFor(exe, options.argv);
  std::vector<std::string> env;
  if (options.env) {
    env = *options.env;
  } else {
    for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  }
  // Built before the fork, so the child need not allocate memory. `command` and `env` own the
  // strings and must live until execve.
  auto c_argv = CStrings(command.argv);
  auto c_env = CStrings(env);

  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  // An ignored signal stays ignored across execve, so the default is put back for the program
  // under test.
  if (pid == 0) {
    (void)signal(SIGPIPE, SIG_DFL);
    if (options.close_stdin) {
      close(STDIN_FILENO);
    } else {
      dup2(in[0], STDIN_FILENO);
    }
    if (options.stdout_path.empty()) {
      dup2(out[1], STDOUT_FILENO);
    } else {
      // Opened before the chdir below, so a relative path counts from the parent's working
      // directory.
      int fd = open(options.stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0) _exit(127);
      dup2(fd, STDOUT_FILENO);
    }
    dup2(err[1], STDERR_FILENO);
    if (options.close_stdout) close(STDOUT_FILENO);
    if (options.close_stderr) close(STDERR_FILENO);
    if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(127);
    // Must follow the dup2 calls, since limiting descriptors closes the pipe ends they copy from.
    if (!SetLimits(options.limits)) _exit(127);
    execve(command.path.c_str(), c_argv.data(), c_env.data());
    _exit(127);
  }
  // While the parent held a write end of an output pipe, reading it would never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (options.close_stdin) {
    close(in[1]);
    in[1] = -1;
  }

  RunResult result;
  // Feed stdin and drain both outputs together, so no pipe fills up.
  size_t fed = 0;
  // A blocking write larger than the free space would wait for the child, which may itself be
  // waiting for its output to be read.
  if (in[1] >= 0) SetNonBlocking(in[1]);
  if (in[1] >= 0 && options.stdin_data.empty()) {
    close(in[1]);
    in[1] = -1;
  }
  int out_fd = out[0], err_fd = err[0];
  // Runs until both outputs reach end of file, which also waits for any descendant that still
  // holds them.
  while (out_fd >= 0 || err_fd >= 0) {
    pollfd fds[3];
    int n = 0;
    if (out_fd >= 0) fds[n++] = {out_fd, POLLIN, 0};
    if (err_fd >= 0) fds[n++] = {err_fd, POLLIN, 0};
    if (in[1] >= 0) fds[n++] = {in[1], POLLOUT, 0};
    if (poll(fds, n, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < n; ++i) {
      // Hang-up and error are reported without being asked for; the read or write below then turns
      // them into end of file or an error.
      if (fds[i].revents == 0) continue;
      if (fds[i].fd == in[1]) {
        ssize_t w = write(in[1], options.stdin_data.data() + fed, options.stdin_data.size() - fed);
        if (w > 0) fed += static_cast<size_t>(w);
        // A child that stopped reading gives EPIPE; counting the input as fed closes the pipe and
        // drops the rest.
        if (w < 0 && errno != EAGAIN && errno != EINTR) fed = options.stdin_data.size();
        if (fed == options.stdin_data.size()) {
          close(in[1]);
          in[1] = -1;
        }
        continue;
      }
      char buf[65536];
      ssize_t r = read(fds[i].fd, buf, sizeof buf);
      if (r > 0) {
        (fds[i].fd == out_fd ? result.out : result.err).append(buf, static_cast<size_t>(r));
      } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
        close(fds[i].fd);
        (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
      }
    }
  }
  if (in[1] >= 0) close(in[1]);
  int status = 0;
  // Comes after the draining, because a child blocked on a full pipe would not exit.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

RunResult RunProgram(const std::vector<std::string>& args, const std::string& stdin_data,
                     const std::string& cwd, const std::string& exe) {
  RunOptions options;
  options.exe = exe.empty() ? ProgramPath() : exe;
  options.argv.push_back(options.exe);
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.stdin_data = stdin_data;
  options.cwd = cwd;
  return RunChild(options);
}

TempDir::TempDir() {
  // mkdtemp replaces the X's in place, so `templ` then holds the real name.
  std::string templ = (std::filesystem::temp_directory_path() / "multisum-test-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Tests may leave directories without permissions behind; restore them so
  // that removal can reach everything.
  for (auto it = std::filesystem::recursive_directory_iterator(
           path_, std::filesystem::directory_options::skip_permission_denied, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    // Done before the increment, which is what opens the directory. Links are left out because
    // changing permissions follows them, possibly out of the tree.
    if (it->is_directory(ec) && !it->is_symlink(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
  }
  // The walk does not yield the top directory itself.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::string ProgramNamed(const TempDir& dir, const std::string& name) {
  std::string path = dir / name;
  // A hard link shares the program's inode. Across file systems link fails, and the copy gets an
  // inode of its own, so tests compare with the returned path.
  if (link(ProgramPath().c_str(), path.c_str()) != 0) {
    std::filesystem::copy_file(ProgramPath(), path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
  }
  return path;
}

void ExpectOnly(const RunResult& r, const std::string& out) {
  EXPECT_EQ(r.out, out);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
}

void WriteFile(const std::string& path, const std::string& content) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << content;
  if (!f) throw std::runtime_error("cannot write " + path);
}

// A file that cannot be opened reads as empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat does not follow links, so a symbolic link to the program does not pass for a hard link. 0
// stands for a path that cannot be examined.
ino_t InodeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// `exe` must be the file the links were made from. Without operands the program hashes standard
// input, so the digest printed shows which algorithm the name selected.
void ExpectWorkingCommands(const std::string& dir, const std::string& exe) {
  for (std::string_view name : HashNames) {
    const std::string path = dir + "/" + std::string(name);
    EXPECT_EQ(InodeOf(path), InodeOf(exe)) << path;
    RunResult run = RunProgram({}, "abc", "", path);
    EXPECT_EQ(run.out, StrHash(name, "abc") + "\n") << path;
  }
}

}  // namespace multisum::blackbox
