// SPDX-License-Identifier: Apache-2.0
// Running the program under the fault shim (fault_shim.c), a preloaded
// library that makes a chosen call fail with a chosen errno, once or every
// Nth time.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tests/process.h"

namespace multisum::blackbox {

struct Fault {
  std::string call;  // empty: the shim is loaded but fails nothing
  std::string err = "EIO";
  long nth = 0;
  long every = 0;
  std::string fd = "";           // FAULT_FD: a descriptor, "files", or empty for all
  std::string hook = "";         // FAULT_HOOK: run at the chosen call instead of failing it
  bool zero_code_range = false;  // FAULT_ZERO_CODE_RANGE: /proc/self/stat shows no code range
  bool outside_once = false;     // FAULT_OUTSIDE_ONCE: spare calls made by one-time initialisers
};

struct FaultRun {
  RunResult result;
  long injected = 0;  // how many calls the shim made fail
};

// The parent's environment with the shim preloaded and steered by `fault`,
// the count of injected faults going to the file `log`; without PWD unless
// `keep_pwd`.
std::vector<std::string> FaultEnvironment(const Fault& fault, const std::string& log,
                                          bool keep_pwd);

// The count of injected faults that the shim wrote to `log`.
long InjectedFaults(const std::string& log);

// Runs the child that `options` describe under `fault`.
FaultRun RunOptionsWithFault(RunOptions options, const Fault& fault, bool keep_pwd = true);

// The options that run `exe` with `args` in `cwd`.
RunOptions OptionsFor(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& exe = MULTISUM_DYNAMIC_EXE);

// Runs `exe` (the dynamically linked program by default) with `args` in
// `cwd` under `fault`.
FaultRun RunWithFault(const Fault& fault, const std::vector<std::string>& args,
                      const std::string& cwd, const std::string& stdin_data = "",
                      const std::string& exe = MULTISUM_DYNAMIC_EXE, bool keep_pwd = true);

// Runs `exe` with `args` in `cwd`, its standard input closed and the null
// device out of reach (its open fails with `err`, as in a chroot without
// /dev or with the system's file table full): the first file or directory
// the program opens gets descriptor 0, which is as good as any.
FaultRun RunWithStandardInputClosedForGood(const std::vector<std::string>& args,
                                           const std::string& cwd,
                                           const std::string& exe = MULTISUM_DYNAMIC_EXE,
                                           const std::string& err = "ENOENT");

// `size` bytes of varied content.
std::string Content(size_t size);

// The sha256sum result line for `content` at `path`.
std::string Line(const std::string& content, const std::string& path);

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
                                  const std::string& stdin_data = "");

}  // namespace multisum::blackbox
