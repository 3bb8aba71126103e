// SPDX-License-Identifier: Apache-2.0
// Standard input and output when the system misbehaves: each test makes a
// call fail through the fault shim and checks that text mode still keeps
// its promises.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "digest/hash.h"
#include "tests/fault/fault_run.h"
#include "tests/process.h"

namespace multisum::blackbox {
namespace {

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
}  // namespace
}  // namespace multisum::blackbox
