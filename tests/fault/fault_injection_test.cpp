// SPDX-License-Identifier: Apache-2.0
// The program when the system misbehaves: a preloaded library (fault_shim.c)
// makes a chosen call fail with a chosen errno, once or every Nth time, and
// each test checks that the program still keeps its promises.
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "digest/hash.h"
#include "tests/process.h"

extern char** environ;

namespace multisum::blackbox {
namespace {

namespace fs = std::filesystem;

struct Fault {
  std::string call;  // empty: the shim is loaded but fails nothing
  std::string err = "EIO";
  long nth = 0;
  long every = 0;
  std::string fd = "";           // FAULT_FD: a descriptor, "files", or empty for all
  std::string hook = "";         // FAULT_HOOK: run at the chosen call instead of failing it
  bool zero_code_range = false;  // FAULT_ZERO_CODE_RANGE: /proc/self/stat shows no code range
};

struct FaultRun {
  RunResult result;
  long injected = 0;  // how many calls the shim made fail
};

// The parent's environment with the shim preloaded and steered by `fault`.
// AddressSanitizer insists on coming first among the libraries unless told
// not to check; the shim must come first to see the calls at all.
// LD_PRELOAD splits its list at spaces as well as colons, with no way to
// quote them, so the shim goes by its bare name and is found through
// LD_LIBRARY_PATH, which splits at colons only: a build folder whose path
// holds a space works too.
std::vector<std::string> FaultEnvironment(const Fault& fault, const std::string& log,
                                          bool keep_pwd) {
  const std::string_view shim = FAULT_SHIM;
  const size_t slash = shim.rfind('/');
  std::vector<std::string> env;
  std::string library_path = "LD_LIBRARY_PATH=" + std::string(shim.substr(0, slash));
  std::string asan_options = "verify_asan_link_order=0";
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view var = *e;
    if (var.starts_with("LD_PRELOAD=") || var.starts_with("FAULT_")) continue;
    if (var.starts_with("LD_LIBRARY_PATH=")) {
      library_path += ':';
      library_path += var.substr(16);
      continue;
    }
    if (var.starts_with("PWD=") && !keep_pwd) continue;
    if (var.starts_with("ASAN_OPTIONS=")) {
      asan_options += ':';
      asan_options += var.substr(13);
      continue;
    }
    env.emplace_back(var);
  }
  env.push_back("LD_PRELOAD=" + std::string(shim.substr(slash + 1)));
  env.push_back(library_path);
  env.push_back("ASAN_OPTIONS=" + asan_options);
  env.push_back("FAULT_LOG=" + log);
  if (fault.zero_code_range) env.emplace_back("FAULT_ZERO_CODE_RANGE=1");
  if (fault.call.empty()) return env;
  env.push_back("FAULT_CALL=" + fault.call);
  env.push_back("FAULT_ERRNO=" + fault.err);
  if (fault.nth > 0) env.push_back("FAULT_NTH=" + std::to_string(fault.nth));
  if (fault.every > 0) env.push_back("FAULT_EVERY=" + std::to_string(fault.every));
  if (!fault.fd.empty()) env.push_back("FAULT_FD=" + fault.fd);
  if (!fault.hook.empty()) env.push_back("FAULT_HOOK=" + fault.hook);
  return env;
}

long InjectedFaults(const std::string& log) {
  std::ifstream in(log);
  long injected = 0;
  in >> injected;
  return injected;
}

// Runs the child that `options` describe under `fault`.
FaultRun RunOptionsWithFault(RunOptions options, const Fault& fault, bool keep_pwd = true) {
  TempDir log_dir;
  const std::string log = log_dir / "log";
  options.env = FaultEnvironment(fault, log, keep_pwd);
  FaultRun run;
  run.result = RunChild(options);
  run.injected = InjectedFaults(log);
  return run;
}

RunOptions OptionsFor(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& exe = MULTISUM_DYNAMIC_EXE) {
  RunOptions options;
  options.exe = exe;
  options.argv = {exe};
  options.argv.insert(options.argv.end(), args.begin(), args.end());
  options.cwd = cwd;
  return options;
}

// Runs `exe` (the dynamically linked program by default) with `args` in
// `cwd` under `fault`.
FaultRun RunWithFault(const Fault& fault, const std::vector<std::string>& args,
                      const std::string& cwd, const std::string& stdin_data = "",
                      const std::string& exe = MULTISUM_DYNAMIC_EXE, bool keep_pwd = true) {
  RunOptions options = OptionsFor(args, cwd, exe);
  options.stdin_data = stdin_data;
  return RunOptionsWithFault(std::move(options), fault, keep_pwd);
}

// Runs `exe` with `args` in `cwd`, its standard input closed and the null
// device out of reach (as in a chroot without /dev): the first file or
// directory the program opens gets descriptor 0, which is as good as any.
FaultRun RunWithStandardInputClosedForGood(const std::vector<std::string>& args,
                                           const std::string& cwd,
                                           const std::string& exe = MULTISUM_DYNAMIC_EXE) {
  RunOptions options = OptionsFor(args, cwd, exe);
  options.close_stdin = true;
  // The first open is that of the null device.
  return RunOptionsWithFault(std::move(options), {.call = "open", .err = "ENOENT", .nth = 1});
}

std::string Content(size_t size) {
  std::string content(size, '\0');
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 31 + i / 97) % 256);
  return content;
}

std::string Line(const std::string& content, const std::string& path) {
  return StrHash("sha256sum", content) + "  " + path + "\n";
}

// Three files: "a" takes three reads and an end-of-file read, "b" one and
// "c" exactly one full buffer.
class FileFaults : public testing::Test {
 protected:
  void SetUp() override {
    for (const auto& [name, size] : kFiles) WriteFile(dir_ / name, Content(size));
  }
  std::string LineFor(const std::string& name) const {
    for (const auto& [n, size] : kFiles) {
      if (n == name) return Line(Content(size), name);
    }
    return "";
  }
  std::string AllLines() const { return LineFor("a") + LineFor("b") + LineFor("c"); }
  FaultRun Run(const Fault& fault, const std::string& stdin_data = "") const {
    return RunWithFault(fault, {"sha256sum", "a", "b", "c"}, dir_.path(), stdin_data);
  }

  static constexpr std::pair<const char*, size_t> kFiles[] = {{"a", 20000}, {"b", 3}, {"c", 8192}};
  TempDir dir_;
};

TEST_F(FileFaults, ShimWithoutAFaultChangesNothing) {
  const FaultRun run = Run({});
  EXPECT_EQ(run.result.out, AllLines());
  EXPECT_EQ(run.result.err, "");
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_EQ(run.injected, 0);
}

TEST_F(FileFaults, EintrOnEveryOtherCallIsRetriedAndChangesNothing) {
  // Opening (a named pipe may block), reading and writing are all retried.
  for (const char* call : {"open", "read", "write"}) {
    SCOPED_TRACE(call);
    const FaultRun run = Run({.call = call, .err = "EINTR", .every = 2});
    EXPECT_EQ(run.result.out, AllLines());
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_GE(run.injected, 2) << "the shim failed no call: is it intercepting the right name?";
  }
}

TEST_F(FileFaults, OutputThatSaysTryAgainIsWaitedFor) {
  // A non-blocking standard output that is full answers EAGAIN: the lines
  // are not lost, only late, so the program waits for room.
  const FaultRun run = Run({.call = "write", .err = "EAGAIN", .every = 2, .fd = "1"});
  EXPECT_EQ(run.result.out, AllLines());
  EXPECT_EQ(run.result.err, "");
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_GE(run.injected, 1);
}

TEST_F(FileFaults, ReadErrorGivesNoLineForThatFileOnly) {
  // Files are opened one at a time; only their reads are counted.
  struct Case {
    long nth;
    std::string out;
  };
  const Case cases[] = {
      {1, LineFor("b") + LineFor("c")},                 // a's first read
      {2, LineFor("b") + LineFor("c")},                 // part way through a
      {4, LineFor("b") + LineFor("c")},                 // a's end-of-file read
      {5, LineFor("a") + LineFor("c")},                 // b's only read
      {8, LineFor("a") + LineFor("b")},                 // c's end-of-file read
      {9, LineFor("a") + LineFor("b") + LineFor("c")},  // no such read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("read " + std::to_string(c.nth));
    const FaultRun run = Run({.call = "read", .err = "EIO", .nth = c.nth, .fd = "files"});
    EXPECT_EQ(run.result.out, c.out);
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.exit_status, 0);
  }
}

TEST_F(FileFaults, OpenFailureSkipsThatPathOnly) {
  for (const char* err : {"EACCES", "EIO", "ENOENT"}) {
    SCOPED_TRACE(err);
    const FaultRun run = Run({.call = "open", .err = err, .nth = 2});
    EXPECT_EQ(run.result.out, LineFor("a") + LineFor("c"));
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.exit_status, 0);
  }
}

// Out of descriptors or memory, the files not yet opened would all be
// skipped, silently: the run ends with the cause instead, printing nothing
// for any file not digested.
struct ResourceCase {
  const char* err;
  const char* message;
};
constexpr ResourceCase kResourceLimits[] = {
    {"EMFILE", "out of resources: Too many open files\n"},
    {"ENFILE", "out of resources: Too many open files in system\n"},
    {"ENOMEM", "out of resources: Cannot allocate memory\n"},
    {"ENOBUFS", "out of resources: No buffer space available\n"},
};

TEST_F(FileFaults, OutOfResourcesWhileOpeningAFileEndsTheRun) {
  for (const ResourceCase& c : kResourceLimits) {
    SCOPED_TRACE(c.err);
    const FaultRun run = Run({.call = "open", .err = c.err, .nth = 2});
    EXPECT_EQ(run.result.out, LineFor("a"));
    EXPECT_EQ(run.result.err, c.message);
    EXPECT_EQ(run.result.exit_status, 1);
  }
}

TEST_F(FileFaults, OutOfResourcesWhileListingADirectoryEndsTheRun) {
  // The first open is the listing of the start directory.
  for (const ResourceCase& c : kResourceLimits) {
    SCOPED_TRACE(c.err);
    const FaultRun run = RunWithFault({.call = "open", .err = c.err, .nth = 1},
                                      {"sha256sum", "a", "*"}, dir_.path());
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.result.err, c.message);
    EXPECT_EQ(run.result.exit_status, 1);
  }
}

TEST_F(FileFaults, OutOfResourcesWhileReadingOrListingEndsTheRun) {
  // Memory pressure makes reads and listings fail too (ext4, overlayfs, NFS
  // and FUSE answer ENOMEM): the first file's first read, or the first
  // entry of the listing.
  for (const ResourceCase& c : kResourceLimits) {
    SCOPED_TRACE(c.err);
    const FaultRun read = Run({.call = "read", .err = c.err, .nth = 1, .fd = "files"});
    EXPECT_EQ(read.result.out, "");
    EXPECT_EQ(read.result.err, c.message);
    EXPECT_EQ(read.result.exit_status, 1);
    const FaultRun listing =
        RunWithFault({.call = "readdir", .err = c.err, .nth = 1}, {"sha256sum", "*"}, dir_.path());
    EXPECT_EQ(listing.result.out, "");
    EXPECT_EQ(listing.result.err, c.message);
    EXPECT_EQ(listing.result.exit_status, 1);
  }
}

TEST_F(FileFaults, FailedOutputGivesTheWriteErrorAndStatusOne) {
  struct Case {
    std::string err;
    std::string message;
  };
  for (const Case& c : {Case{"ENOSPC", "No space left on device"},
                        Case{"EIO", "Input/output error"}, Case{"EPIPE", "Broken pipe"}}) {
    SCOPED_TRACE(c.err);
    // The second line fails: the first is out, the third never attempted.
    const FaultRun run = Run({.call = "write", .err = c.err, .nth = 2, .fd = "1"});
    EXPECT_EQ(run.result.out, LineFor("a"));
    EXPECT_EQ(run.result.err, "write error: " + c.message + "\n");
    EXPECT_EQ(run.result.exit_status, 1);
  }
}

TEST_F(FileFaults, DirectoryListedOnDescriptorZero) {
  const FaultRun run = RunWithStandardInputClosedForGood({"sha256sum", "*"}, dir_.path());
  EXPECT_EQ(run.result.out, AllLines());
  EXPECT_EQ(run.result.err, "");
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_EQ(run.injected, 1);
}

TEST_F(FileFaults, ListingThatFailsPartWayKeepsTheNamesReadBefore) {
  // readdir also delivers "." and "..", in an order the file system picks,
  // so only the shape of the result is certain.
  const std::string all = AllLines();
  for (long nth = 1; nth <= 6; ++nth) {
    SCOPED_TRACE("readdir " + std::to_string(nth));
    const FaultRun run = RunWithFault({.call = "readdir", .err = "EIO", .nth = nth},
                                      {"sha256sum", "*"}, dir_.path());
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.exit_status, 0);
    std::istringstream lines(run.result.out);
    size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count) {
      EXPECT_NE(all.find(line + "\n"), std::string::npos) << line;
    }
    EXPECT_LT(count, nth);
    if (nth == 1) {
      EXPECT_EQ(count, 0u);
    }
  }
}

TEST(TextFaults, ClosedStreamsWithoutTheNullDevice) {
  // Standard input is closed and the null device cannot be opened in its
  // place (the first open fails, as in a chroot without /dev): it still
  // reads as empty, as it would from the null device. A second closed
  // stream gets the null device on the lower number that standard input
  // left free; it must move up to its own, where a closed standard output
  // still fails the digest's write, as it would have.
  struct Case {
    const char* what;
    bool close_stdout;
    bool close_stderr;
    std::string out;
    std::string err;
  };
  const std::string empty = StrHash("sha256sum", "") + "\n";
  const Case cases[] = {
      {"standard input", false, false, empty, ""},
      {"standard input and error", false, true, empty, ""},
      {"standard input and output", true, false, "", "write error: Bad file descriptor\n"},
  };
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions options = OptionsFor({"sha256sum"}, dir.path());
    options.close_stdin = true;
    options.close_stdout = c.close_stdout;
    options.close_stderr = c.close_stderr;
    const FaultRun run =
        RunOptionsWithFault(std::move(options), {.call = "open", .err = "ENOENT", .nth = 1});
    EXPECT_EQ(run.result.out, c.out);
    EXPECT_EQ(run.result.err, c.err);
    EXPECT_EQ(run.result.exit_status, c.err.empty() ? 0 : 1);
    EXPECT_EQ(run.injected, 1);
  }
}

TEST(TextFaults, EintrIsRetriedAndReadErrorsEndTheRunWithoutADigest) {
  TempDir dir;
  // Built by appending: GCC 12 warns wrongly about "literal" + temporary.
  std::string kept = "x";
  kept += Content(300000);
  kept += 'x';
  std::string input = "  ";
  input += kept;
  input += '\n';
  const std::string want = StrHash("sha256sum", kept) + "\n";
  ASSERT_EQ(RunWithFault({}, {"sha256sum"}, dir.path(), input).result.out, want);

  // Interrupted reads, and a non-blocking input that is empty for a moment,
  // are retried; neither loses any input.
  for (const char* err : {"EINTR", "EAGAIN"}) {
    const FaultRun retried = RunWithFault({.call = "read", .err = err, .every = 2, .fd = "0"},
                                          {"sha256sum"}, dir.path(), input);
    EXPECT_EQ(retried.result.out, want) << err;
    EXPECT_GE(retried.injected, 1) << err;
  }

  // A digest of part of the input would pass for the input's: no line, but
  // the reason and status 1, on the first read or a later one. Memory or
  // descriptors short give the message they give for a file.
  const std::pair<const char*, const char*> failures[] = {
      {"EIO", "cannot read standard input: Input/output error\n"},
      {"ENOMEM", "out of resources: Cannot allocate memory\n"},
      {"ENOBUFS", "out of resources: No buffer space available\n"},
  };
  for (const auto& [err, message] : failures) {
    for (long nth : {1, 2}) {
      SCOPED_TRACE(std::string(err) + " on read " + std::to_string(nth));
      const FaultRun run = RunWithFault({.call = "read", .err = err, .nth = nth, .fd = "0"},
                                        {"sha256sum"}, dir.path(), input);
      EXPECT_EQ(run.result.out, "");
      EXPECT_EQ(run.result.err, message);
      EXPECT_EQ(run.result.exit_status, 1);
      EXPECT_EQ(run.injected, 1);
    }
  }
}

TEST(TextFaults, FailedWaitForInputEndsTheRunWithoutADigest) {
  // An empty non-blocking standard input says "try again", and the program
  // waits for input with poll. When the wait itself fails, no input can be
  // waited for: the run must end, with no digest and the reason, rather
  // than try again for ever. The pipe stays open and empty until the
  // program has ended.
  TempDir dir;
  const std::string out = dir / "out";
  const std::string err = dir / "err";
  const std::string log = dir / "log";
  int in[2];
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(in[0], F_SETFL, O_NONBLOCK), 0);
  // Everything the child needs is made before the fork.
  Command command = CommandFor(MULTISUM_DYNAMIC_EXE, {MULTISUM_DYNAMIC_EXE, "sha256sum"});
  std::vector<std::string> env =
      FaultEnvironment({.call = "poll", .err = "EINVAL", .every = 1}, log, true);
  std::vector<char*> c_argv;
  c_argv.reserve(command.argv.size() + 1);
  for (std::string& word : command.argv) c_argv.push_back(word.data());
  c_argv.push_back(nullptr);
  std::vector<char*> c_env;
  c_env.reserve(env.size() + 1);
  for (std::string& var : env) c_env.push_back(var.data());
  c_env.push_back(nullptr);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out_fd < 0 || err_fd < 0 || dup2(in[0], STDIN_FILENO) < 0 ||
        dup2(out_fd, STDOUT_FILENO) < 0 || dup2(err_fd, STDERR_FILENO) < 0) {
      _exit(127);
    }
    execve(command.path.c_str(), c_argv.data(), c_env.data());
    _exit(127);
  }
  close(in[0]);
  // The program needs a moment; one still running long after that waits for
  // ever. It is stopped then, so that the failure shows instead of a hang.
  int status = 0;
  pid_t ended = 0;
  for (int waited_ms = 0; ended == 0 && waited_ms < 20000; waited_ms += 10) {
    ended = waitpid(pid, &status, WNOHANG);
    if (ended == 0) usleep(10 * 1000);
  }
  if (ended == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  close(in[1]);
  ASSERT_NE(ended, 0) << "still running 20 s after the wait for input failed";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  EXPECT_EQ(ReadFile(out), "");
  EXPECT_EQ(ReadFile(err), "cannot read standard input: Invalid argument\n");
  EXPECT_EQ(InjectedFaults(log), 1);
}

// Runs `exe` with `args` in `cwd` while every readlink fails with `err`, as
// on a system without /proc (ENOENT) or under a path longer than the system
// reports (ENAMETOOLONG): the program cannot learn its executable path.
// `argv0` is the first element of the argument vector (`exe` when empty). A
// lookup that took the failure for a short answer would grow its buffer
// until memory ran out; the program's memory is capped so that such a fault
// ends the run quickly instead of starving the machine.
FaultRun RunWithoutExecutablePath(const std::vector<std::string>& args, const std::string& cwd,
                                  const std::string& exe = MULTISUM_DYNAMIC_EXE,
                                  const std::string& err = "ENOENT", const std::string& argv0 = "",
                                  const std::string& stdin_data = "") {
  RunOptions options = OptionsFor(args, cwd, exe);
  if (!argv0.empty()) options.argv.front() = argv0;
  options.stdin_data = stdin_data;
  TempDir log_dir;
  const std::string log = log_dir / "log";
  options.env = FaultEnvironment({.call = "readlink", .err = err, .every = 1}, log, true);
#if defined(MULTISUM_TEST_ASAN)
  // AddressSanitizer's shadow memory is far larger than any such cap; its
  // own limit on one allocation serves instead.
  for (std::string& var : *options.env) {
    if (var.starts_with("ASAN_OPTIONS=")) var += ":max_allocation_size_mb=1024";
  }
#else
  // A limit on the data segment (1 GiB) counts what is allocated, unlike
  // one on address space, which mappings that hold nothing fill too.
  options.limits = {{RLIMIT_DATA, rlim_t{1} << 30}};
#endif
  FaultRun run;
  run.result = RunChild(options);
  run.injected = InjectedFaults(log);
  return run;
}

TEST(ExecutablePathFaults, WithoutAnExecutablePathTheNameCalledByDecides) {
  // The name the program was called by (argv[0], less its directory and
  // extension) stands in for its file's name: a command name decides, and
  // the operands are all files; under another name the first operand must
  // name the command; failing both the run says why, with status 1. The
  // file run is named otherwise each time: argv[0] is what counts.
  TempDir dir;
  WriteFile(dir / "f", "content");
  WriteFile(dir / "sha1sum", "named like a command");
  const std::string cannot_tell =
      "cannot tell which command was started: the program's own path cannot be read (No such "
      "file or directory); \"multisum ALGORITHM ...\" works without it\n";
  struct Case {
    std::string argv0;
    std::vector<std::string> operands;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"md5sum", {"sha1sum"}, StrHash("md5sum", "named like a command") + "  sha1sum\n", ""},
      {"/usr/lib/multisum/bin/md5sum.exe", {}, StrHash("md5sum", "in") + "\n", ""},
      {"md5sum",
       {"f", "sha1sum"},
       StrHash("md5sum", "content") + "  f\n" + StrHash("md5sum", "named like a command") +
           "  sha1sum\n",
       ""},
      {"multisum", {"sha1sum", "f"}, StrHash("sha1sum", "content") + "  f\n", ""},
      {"multisum", {"sha256sum"}, StrHash("sha256sum", "in") + "\n", ""},
      {"multisum", {"f"}, "", cannot_tell},
      {"multisum", {}, "", cannot_tell},
      {"./other", {"sha256sum", "f"}, Line("content", "f"), ""},
      {"./other", {"f", "sha256sum"}, "", cannot_tell},
      {"./other", {}, "", cannot_tell},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argv0 + " with " + testing::PrintToString(c.operands));
    const FaultRun run = RunWithoutExecutablePath(c.operands, dir.path(), MULTISUM_DYNAMIC_EXE,
                                                  "ENOENT", c.argv0, "in");
    EXPECT_EQ(run.result.out, c.out);
    EXPECT_EQ(run.result.err, c.err);
    EXPECT_EQ(run.result.exit_status, c.err.empty() ? 0 : 1);
    EXPECT_GE(run.injected, 1) << "the shim failed no call: is it intercepting the right name?";
  }
}

TEST(ExecutablePathFaults, ReasonForAnUnknownPathAndOutOfResources) {
  // The message gives the system's reason. Short of memory, the path may
  // be readable a moment later: the name called by does not stand in then,
  // as it could pick another algorithm than the file's own name.
  TempDir dir;
  WriteFile(dir / "f", "content");
  const FaultRun too_long =
      RunWithoutExecutablePath({"f"}, dir.path(), MULTISUM_DYNAMIC_EXE, "ENAMETOOLONG");
  EXPECT_EQ(too_long.result.out, "");
  EXPECT_EQ(too_long.result.err,
            "cannot tell which command was started: the program's own path cannot be read (File "
            "name too long); \"multisum ALGORITHM ...\" works without it\n");
  EXPECT_EQ(too_long.result.exit_status, 1);
  for (const std::vector<std::string>& operands :
       {std::vector<std::string>{"f"}, {"sha256sum", "f"}}) {
    SCOPED_TRACE(operands.size());
    const FaultRun memory =
        RunWithoutExecutablePath(operands, dir.path(), MULTISUM_DYNAMIC_EXE, "ENOMEM", "md5sum");
    EXPECT_EQ(memory.result.out, "");
    EXPECT_EQ(memory.result.err, "out of resources: Cannot allocate memory\n");
    EXPECT_EQ(memory.result.exit_status, 1);
  }
}

// The report texts as UTF-8 bytes: U+4E3A, then "created a hard link" or
// "link creation error".
constexpr char kFor[] = "\xe4\xb8\xba ";
constexpr char kMade[] =
    " \xe5\x88\x9b\xe5\xbb\xba\xe4\xba\x86\xe7\xa1\xac\xe9\x93\xbe\xe6\x8e\xa5\n";
constexpr char kFailed[] =
    " \xe5\x88\x9b\xe5\xbb\xba\xe9\x93\xbe\xe6\x8e\xa5\xe9\x94\x99\xe8\xaf\xaf\n";

// A directory holding a copy of the dynamic program, so that links to it
// stay on one file system, and an empty "bin" to install into.
class InstallFaults : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(MULTISUM_DYNAMIC_EXE, exe_);
    fs::create_directory(bin_);
  }
  // The report for names 0 to 8, with the failure line for those in `failing`.
  std::string Report(const std::vector<int>& failing) const {
    std::string out;
    for (size_t i = 0; i < HashNames.size(); ++i) {
      const bool failed = std::find(failing.begin(), failing.end(), i) != failing.end();
      out += kFor + bin_ + "/" + std::string(HashNames[i]) + "\t<<===>>\t" + exe_ +
             (failed ? kFailed : kMade);
    }
    return out;
  }
  std::vector<std::string> Made() const {
    std::vector<std::string> made;
    for (std::string_view name : HashNames) {
      if (fs::exists(bin_ + "/" + std::string(name))) made.emplace_back(name);
    }
    return made;
  }
  // An empty "bin" again, for the next case of a table.
  void EmptyBin() const {
    fs::remove_all(bin_);
    fs::create_directory(bin_);
  }
  // The fault was met once, and still all nine links were made and
  // reported, with nothing on standard error.
  void ExpectAllNineAfterOneFault(const FaultRun& run) const {
    EXPECT_EQ(run.result.out, Report({}));
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.exit_status, 0);
    EXPECT_EQ(run.injected, 1);
    EXPECT_EQ(Made().size(), 9u);
  }
  FaultRun Install(const Fault& fault, const std::string& dir, bool keep_pwd = true) const {
    return RunWithFault(fault, {"-install", dir}, work_, "", exe_, keep_pwd);
  }

  TempDir tmp_;
  std::string work_ = fs::canonical(tmp_.path()).string();
  std::string exe_ = work_ + "/multisum";
  std::string bin_ = work_ + "/bin";
};

TEST_F(InstallFaults, EintrOnEveryOtherLinkIsRetriedSilently) {
  const FaultRun run = Install({.call = "link", .err = "EINTR", .every = 2}, bin_);
  EXPECT_EQ(run.result.out, Report({}));
  EXPECT_EQ(run.result.exit_status, 0);
  EXPECT_EQ(run.injected, 8);  // the 2nd, 4th, ... 16th of 17 calls
  EXPECT_EQ(Made().size(), 9u);
}

TEST_F(InstallFaults, FailedLinkGivesItsFailureLineAndTheLoopGoesOn) {
  for (const char* err : {"EIO", "EPERM", "EXDEV", "EEXIST", "ENOSPC"}) {
    SCOPED_TRACE(err);
    EmptyBin();
    const FaultRun run = Install({.call = "link", .err = err, .nth = 3}, bin_);
    EXPECT_EQ(run.result.out, Report({2}));
    EXPECT_EQ(run.result.err, "");
    EXPECT_EQ(run.result.exit_status, 0);
    std::vector<std::string> want(HashNames.begin(), HashNames.end());
    want.erase(want.begin() + 2);
    EXPECT_EQ(Made(), want);
  }
  EmptyBin();
  const FaultRun all = Install({.call = "link", .err = "EACCES", .every = 1}, bin_);
  EXPECT_EQ(all.result.out, Report({0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_TRUE(Made().empty());
}

TEST_F(InstallFaults, WorkingDirectoryNameFailures) {
  // Without PWD the relative "bin" needs the system's name for the working
  // directory. A buffer too small is grown and EINTR retried; any other
  // failure leaves nothing to install into, silently.
  for (const char* err : {"ERANGE", "EINTR"}) {
    SCOPED_TRACE(err);
    EmptyBin();
    const FaultRun run = Install({.call = "getcwd", .err = err, .nth = 1}, "bin", false);
    EXPECT_EQ(run.result.out, Report({}));
    EXPECT_EQ(run.injected, 1);
  }
  EmptyBin();
  const FaultRun gone = Install({.call = "getcwd", .err = "ENOENT", .nth = 1}, "bin", false);
  EXPECT_EQ(gone.result.out, "");
  EXPECT_EQ(gone.result.err, "");
  EXPECT_EQ(gone.result.exit_status, 0);
  EXPECT_EQ(gone.injected, 1);
  EXPECT_TRUE(Made().empty());
}

TEST_F(InstallFaults, EintrIsRetriedSilently) {
  // A relative DIR takes three opens: the working directory, DIR from it,
  // and the running program's own file.
  for (int nth : {1, 2, 3}) {
    SCOPED_TRACE("open " + std::to_string(nth));
    EmptyBin();
    ExpectAllNineAfterOneFault(Install({.call = "open", .err = "EINTR", .nth = nth}, "bin"));
  }
  // Every second read of a /proc file (whose first read returns the text)
  // is interrupted as well; how many reads there are is the system's
  // business (an emulator answers some of them itself).
  EmptyBin();
  const FaultRun reads = Install({.call = "read", .err = "EINTR", .every = 2, .fd = "files"}, bin_);
  EXPECT_EQ(reads.result.out, Report({}));
  EXPECT_EQ(reads.result.err, "");
  EXPECT_EQ(reads.result.exit_status, 0);
  EXPECT_GE(reads.injected, 1);
  EXPECT_EQ(Made().size(), 9u);
}

TEST_F(InstallFaults, NoProcFileStaysOpenWhileTheLinksAreMade) {
  // Right before the first link, the descriptors the program holds are
  // listed: DIR and its own file, but neither /proc file it has read.
  const std::string listing = work_ + "/descriptors";
  const FaultRun run = Install(
      {.call = "link", .nth = 1, .hook = "ls -l /proc/$PPID/fd/ > '" + listing + "'"}, bin_);
  EXPECT_EQ(run.result.out, Report({}));
  const std::string open_files = ReadFile(listing);
  ASSERT_NE(open_files.find(bin_), std::string::npos) << open_files;
  EXPECT_EQ(open_files.find("/stat"), std::string::npos) << open_files;
  EXPECT_EQ(open_files.find("/maps"), std::string::npos) << open_files;
}

TEST_F(InstallFaults, ProcFileThatCannotBeReadIsClosedBeforeTheNext) {
  // The kernel's code range cannot be read, so /proc/self/maps is read in
  // its place. With six descriptors (the three standard streams, DIR, the
  // program's own file and one more), it can be opened only if
  // /proc/self/stat was closed after its failed read.
#if defined(MULTISUM_TEST_ASAN)
  GTEST_SKIP() << "AddressSanitizer needs descriptors of its own";
#endif
  if (UnderEmulation()) GTEST_SKIP() << "the emulator needs descriptors of its own";
  RunOptions options = OptionsFor({"-install", bin_}, work_, exe_);
  options.limits = {{RLIMIT_NOFILE, 6}};
  const FaultRun run = RunOptionsWithFault(std::move(options),
                                           {.call = "read", .err = "EIO", .nth = 1, .fd = "files"});
  ExpectAllNineAfterOneFault(run);
}

TEST_F(InstallFaults, KernelCodeRangeOrElseTheMappingDecides) {
  // An absolute DIR takes three opens: DIR, the program's own file and
  // /proc/self/stat, whose code range settles it. /proc/self/maps, a
  // fourth, is read only where that range shows as 0 (as an emulator shows
  // it); failing it then leaves nothing proven.
  const Fault maps = {.call = "open", .err = "EACCES", .nth = 4};
  if (!UnderEmulation()) {  // the emulator shows no code range of its own
    const FaultRun spared = Install(maps, bin_);
    EXPECT_EQ(spared.result.out, Report({}));
    EXPECT_EQ(spared.result.err, "");
    EXPECT_EQ(spared.result.exit_status, 0);
    EXPECT_EQ(spared.injected, 0);
    EXPECT_EQ(Made().size(), 9u);
    EmptyBin();
  }
  ExpectAllNineAfterOneFault(Install({.call = "", .zero_code_range = true}, bin_));

  EmptyBin();
  Fault zero_and_maps = maps;
  zero_and_maps.zero_code_range = true;
  const FaultRun unproven = Install(zero_and_maps, bin_);
  EXPECT_EQ(unproven.result.out, Report({0, 1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(unproven.result.err,
            "cannot install: the running program's own file cannot be determined\n");
  EXPECT_EQ(unproven.result.exit_status, 1);
  EXPECT_EQ(unproven.injected, 2);
  EXPECT_TRUE(Made().empty());
}

TEST_F(InstallFaults, ProgramFileOnDescriptorZeroIsOpenedOnce) {
  // Standard input is closed and the null device's open is interrupted,
  // which leaves errno at EINTR. A relative DIR is opened from the working
  // directory, on descriptor 0, which is then closed: the program's own file
  // gets it. Opened a second time, one of five descriptors would be lost,
  // and /proc/self/stat could not be opened.
#if defined(MULTISUM_TEST_ASAN)
  GTEST_SKIP() << "AddressSanitizer needs descriptors of its own";
#endif
  if (UnderEmulation()) GTEST_SKIP() << "the emulator needs descriptors of its own";
  RunOptions options = OptionsFor({"-install", "bin"}, work_, exe_);
  options.close_stdin = true;
  options.limits = {{RLIMIT_NOFILE, 5}};
  ExpectAllNineAfterOneFault(
      RunOptionsWithFault(std::move(options), {.call = "open", .err = "EINTR", .nth = 1}));
}

TEST_F(InstallFaults, ResourceErrorFromALinkStopsTheRunWithTheCause) {
  // Short of memory or descriptors, the next links would fail for a cause
  // no line gives: that name's failure line, no further link, the links
  // made before it kept, and the cause with status 1.
  struct Case {
    const char* err;
    long nth;
    std::string message;
  };
  const Case cases[] = {
      {"ENOMEM", 1, "out of resources: Cannot allocate memory\n"},
      {"EMFILE", 5, "out of resources: Too many open files\n"},
      {"ENFILE", 9, "out of resources: Too many open files in system\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.err) + " on link " + std::to_string(c.nth));
    EmptyBin();
    const FaultRun run = Install({.call = "link", .err = c.err, .nth = c.nth}, bin_);
    const std::string report = Report({static_cast<int>(c.nth - 1)});
    size_t end = 0;
    for (long line = 0; line < c.nth; ++line) end = report.find('\n', end) + 1;
    EXPECT_EQ(run.result.out, report.substr(0, end));
    EXPECT_EQ(run.result.err, c.message);
    EXPECT_EQ(run.result.exit_status, 1);
    EXPECT_EQ(Made(), std::vector<std::string>(HashNames.begin(), HashNames.begin() + c.nth - 1));
  }
}

TEST_F(InstallFaults, DirectoryOnDescriptorZero) {
  // DIR itself, when absolute, or else the working directory gets the
  // descriptor that standard input left.
  for (const std::string& dir : {bin_, std::string("bin")}) {
    SCOPED_TRACE(dir);
    EmptyBin();
    const FaultRun run = RunWithStandardInputClosedForGood({"-install", dir}, work_, exe_);
    ExpectAllNineAfterOneFault(run);
  }
}

TEST_F(InstallFaults, FailedReportStillMakesEveryLinkThenStopsWithTheWriteError) {
  const FaultRun run = Install({.call = "write", .err = "ENOSPC", .nth = 1, .fd = "1"}, bin_);
  EXPECT_EQ(run.result.out, "");
  EXPECT_EQ(run.result.err, "write error: No space left on device\n");
  EXPECT_EQ(run.result.exit_status, 1);
  EXPECT_EQ(Made().size(), 9u);
}

// The inode of `path`, following symbolic links; 0 when it has none.
ino_t InodeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(InstallFaults, SymbolicLinkSwappedInTheDirectoryPathCannotSplitTheLinks) {
  // DIR is W/via/bin with "via" leading to "a"; right before the first link
  // "via" is made to lead to "b". Every link must still land in a/bin.
  fs::create_directories(work_ + "/a/bin");
  fs::create_directories(work_ + "/b/bin");
  fs::create_directory_symlink("a", work_ + "/via");
  const std::string swap = "ln -sfn b '" + work_ + "/via'";
  const FaultRun run = Install({.call = "link", .nth = 1, .hook = swap}, work_ + "/via/bin");
  ASSERT_EQ(fs::read_symlink(work_ + "/via"), "b");
  std::string want;
  for (std::string_view name : HashNames) {
    want += kFor + work_ + "/via/bin/" + std::string(name) + "\t<<===>>\t" + exe_ + kMade;
    EXPECT_EQ(InodeOf(work_ + "/a/bin/" + std::string(name)), InodeOf(exe_)) << name;
  }
  EXPECT_EQ(run.result.out, want);
  EXPECT_TRUE(fs::is_empty(work_ + "/b/bin"));
}

TEST_F(InstallFaults, SymbolicLinkSwappedInTheWorkingDirectoryNameCannotMoveTheLinks) {
  // The working directory is W/a, reached as PWD=W/via with "via" leading to
  // "a"; DIR is the relative "bin". Right before the first or the second
  // open, "via" is made to lead to "b". The name must be checked against the
  // directory the links then go to: every link in a/bin, under a reported
  // name that led there when it was checked.
  fs::create_directories(work_ + "/a/bin");
  fs::create_directories(work_ + "/b/bin");
  for (long nth : {1, 2}) {
    SCOPED_TRACE("open " + std::to_string(nth));
    fs::remove(work_ + "/via");
    fs::create_directory_symlink("a", work_ + "/via");
    for (const auto& entry : fs::directory_iterator(work_ + "/a/bin")) fs::remove(entry.path());
    TempDir log_dir;
    RunOptions options;
    options.exe = exe_;
    options.argv = {exe_, "-install", "bin"};
    options.cwd = work_ + "/a";
    options.env =
        FaultEnvironment({.call = "open", .nth = nth, .hook = "ln -sfn b '" + work_ + "/via'"},
                         log_dir / "log", false);
    options.env->push_back("PWD=" + work_ + "/via");
    const RunResult r = RunChild(options);
    ASSERT_EQ(fs::read_symlink(work_ + "/via"), "b");
    std::string via_report;
    std::string a_report;
    for (std::string_view name : HashNames) {
      via_report += kFor + work_ + "/via/bin/" + std::string(name) + "\t<<===>>\t" + exe_ + kMade;
      a_report += kFor + work_ + "/a/bin/" + std::string(name) + "\t<<===>>\t" + exe_ + kMade;
      EXPECT_EQ(InodeOf(work_ + "/a/bin/" + std::string(name)), InodeOf(exe_)) << name;
    }
    EXPECT_TRUE(r.out == via_report || r.out == a_report) << r.out;
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_TRUE(fs::is_empty(work_ + "/b/bin"));
  }
}

// The dynamic loader named in this (dynamically linked) test program, the
// same one the dynamic twin of the program uses; empty when there is none.
std::string DynamicLoader() {
  std::string loader;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* out) {
        for (int i = 0; i < info->dlpi_phnum; ++i) {
          const ElfW(Phdr)& header = info->dlpi_phdr[i];
          if (header.p_type == PT_INTERP) {
            // The main program comes first; its loader's path lies in memory.
            // NOLINTBEGIN(performance-no-int-to-ptr): an address is what there is
            *static_cast<std::string*>(out) =
                reinterpret_cast<const char*>(info->dlpi_addr + header.p_vaddr);
            // NOLINTEND(performance-no-int-to-ptr)
          }
        }
        return 1;  // the main program only
      },
      &loader);
  return loader;
}

TEST_F(InstallFaults, StartedThroughTheDynamicLoaderLinksNothing) {
  // Started as "ld.so PROGRAM", the process's executable is the loader: the
  // names must not be given to it. Nine failure lines, with the executable
  // path the system reports, and status 1; also when no /proc file can be
  // read, so that neither the kernel's code range nor the mappings tell.
  const std::string loader = DynamicLoader();
  if (UnderEmulation() || loader.empty() || !fs::exists(loader)) {
    GTEST_SKIP() << "no dynamic loader to start the program through";
  }
  const std::string reported = fs::canonical(loader).string();
  std::string want;
  for (std::string_view name : HashNames) {
    want += kFor + bin_ + "/" + std::string(name) + "\t<<===>>\t" + reported + kFailed;
  }
  for (const Fault& fault : {Fault{}, Fault{.call = "read", .every = 1, .fd = "files"}}) {
    SCOPED_TRACE(fault.call.empty() ? "no fault" : "every file read fails");
    RunOptions options;
    options.exe = loader;
    options.argv = {loader, exe_, "-install", bin_};
    const FaultRun run = RunOptionsWithFault(std::move(options), fault);
    EXPECT_EQ(run.result.out, want);
    EXPECT_EQ(run.result.err,
              "cannot install: the running program's own file cannot be determined\n");
    EXPECT_EQ(run.result.exit_status, 1);
    EXPECT_TRUE(Made().empty());
    if (!fault.call.empty()) {
      EXPECT_GE(run.injected, 1);
    }
  }
  // Started directly, the same program links itself.
  EXPECT_EQ(Install({}, bin_).result.out, Report({}));
}

TEST_F(InstallFaults, LoaderRefusedLeavesNoDescriptorOfIt) {
  // The loader's file, opened to be proven the running program and found
  // not to be, is closed before the report: right before its first line
  // the descriptors the program holds are listed.
  const std::string loader = DynamicLoader();
  if (UnderEmulation() || loader.empty() || !fs::exists(loader)) {
    GTEST_SKIP() << "no dynamic loader to start the program through";
  }
  const std::string listing = work_ + "/descriptors";
  RunOptions options;
  options.exe = loader;
  options.argv = {loader, exe_, "-install", bin_};
  const FaultRun run = RunOptionsWithFault(
      std::move(options),
      {.call = "write", .nth = 1, .fd = "1", .hook = "ls -l /proc/$PPID/fd/ > '" + listing + "'"});
  EXPECT_EQ(run.result.exit_status, 1);
  const std::string open_files = ReadFile(listing);
  ASSERT_NE(open_files.find(" 1 -> "), std::string::npos) << open_files;
  EXPECT_EQ(open_files.find(fs::canonical(loader).string()), std::string::npos) << open_files;
}

TEST_F(InstallFaults, WithoutAnExecutablePathLinksNothing) {
  // No file to give the names to, and none to name in the report: nine
  // failure lines with an empty second field, as for the loader, status 1;
  // argv[0], here the very path of the program's file, is never linked. A
  // DIR that is no directory stays silent, as ever.
  for (const char* err : {"ENOENT", "ENAMETOOLONG"}) {
    SCOPED_TRACE(err);
    const FaultRun run = RunWithoutExecutablePath({"-install", "bin"}, work_, exe_, err);
    std::string want;
    for (std::string_view name : HashNames) {
      want += kFor + bin_ + "/" + std::string(name) + "\t<<===>>\t" + kFailed;
    }
    EXPECT_EQ(run.result.out, want);
    EXPECT_EQ(run.result.err,
              "cannot install: the running program's own file cannot be determined\n");
    EXPECT_EQ(run.result.exit_status, 1);
    EXPECT_TRUE(Made().empty());
  }
  const FaultRun missing = RunWithoutExecutablePath({"-install", "missing"}, work_, exe_);
  EXPECT_EQ(missing.result.out, "");
  EXPECT_EQ(missing.result.err, "");
  EXPECT_EQ(missing.result.exit_status, 0);
}

TEST_F(InstallFaults, OutOfResourcesEndsTheRunWithTheCause) {
  // An absolute DIR takes three opens: DIR, the program's own file and
  // /proc/self/stat; a relative one opens the working directory first.
  // Until DIR is open there is nothing known to link into, so only the
  // message; once it is, the nine failure lines come first.
  const std::string descriptors = "out of resources: Too many open files\n";
  const std::string memory = "out of resources: Cannot allocate memory\n";
  struct Case {
    std::string dir;
    Fault fault;
    bool lines;
    std::string message;
  };
  const Case cases[] = {
      {bin_, {.call = "open", .err = "EMFILE", .nth = 1}, false, descriptors},
      {bin_, {.call = "open", .err = "EMFILE", .nth = 2}, true, descriptors},
      {bin_, {.call = "open", .err = "EMFILE", .nth = 3}, true, descriptors},
      {"bin", {.call = "open", .err = "EMFILE", .nth = 1}, false, descriptors},
      {"bin", {.call = "open", .err = "EMFILE", .nth = 2}, false, descriptors},
      {"bin", {.call = "open", .err = "ENOMEM", .nth = 3}, true, memory},
      {"bin", {.call = "open", .err = "EMFILE", .nth = 4}, true, descriptors},
      {"bin", {.call = "read", .err = "ENOMEM", .nth = 1, .fd = "files"}, true, memory},
      {"bin", {.call = "getcwd", .err = "ENOMEM", .nth = 1}, false, memory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dir + " " + c.fault.call + " " + std::to_string(c.fault.nth));
    // Without PWD a relative DIR needs getcwd.
    const FaultRun run = Install(c.fault, c.dir, c.fault.call != "getcwd");
    EXPECT_EQ(run.result.out, c.lines ? Report({0, 1, 2, 3, 4, 5, 6, 7, 8}) : "");
    EXPECT_EQ(run.result.err, c.message);
    EXPECT_EQ(run.result.exit_status, 1);
    EXPECT_EQ(run.injected, 1);
    EXPECT_TRUE(Made().empty());
  }
  // Memory short while the executable path is looked up.
  const FaultRun run = Install({.call = "readlink", .err = "ENOMEM", .every = 1}, bin_);
  std::string want;
  for (std::string_view name : HashNames) {
    want += kFor + bin_ + "/" + std::string(name) + "\t<<===>>\t" + kFailed;
  }
  EXPECT_EQ(run.result.out, want);
  EXPECT_EQ(run.result.err, "out of resources: Cannot allocate memory\n");
  EXPECT_EQ(run.result.exit_status, 1);
}

TEST_F(InstallFaults, ProgramFileReplacedWhileRunningIsNotWhatGetsLinked) {
  // The running file keeps a second name, "kept"; right before the first
  // link its own name, and the name /proc shows for a removed file, are
  // given to another program. The links must name the running file.
  const std::string kept = work_ + "/kept";
  fs::create_hard_link(exe_, kept);
  const std::string plant =
      "rm '" + exe_ + "' && cp /bin/true '" + exe_ + "' && cp /bin/true '" + exe_ + " (deleted)'";
  const FaultRun run = Install({.call = "link", .nth = 1, .hook = plant}, bin_);
  EXPECT_EQ(run.result.out, Report({}));
  EXPECT_EQ(run.result.exit_status, 0);
  ASSERT_NE(InodeOf(exe_), InodeOf(kept));
  for (std::string_view name : HashNames) {
    EXPECT_EQ(InodeOf(bin_ + "/" + std::string(name)), InodeOf(kept)) << name;
  }
}

}  // namespace
}  // namespace multisum::blackbox
