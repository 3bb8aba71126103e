// SPDX-License-Identifier: Apache-2.0
#include "tests/fault/fault_run.h"

#include <cstddef>
#include <fstream>
#include <optional>
#include <string_view>
#include <utility>

#include "digest/hash.h"

extern char** environ;

namespace multisum::blackbox {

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
  if (fault.outside_once) env.emplace_back("FAULT_OUTSIDE_ONCE=1");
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
FaultRun RunOptionsWithFault(RunOptions options, const Fault& fault, bool keep_pwd) {
  TempDir log_dir;
  const std::string log = log_dir / "log";
  options.env = FaultEnvironment(fault, log, keep_pwd);
  FaultRun run;
  run.result = RunChild(options);
  run.injected = InjectedFaults(log);
  return run;
}

RunOptions OptionsFor(const std::vector<std::string>& args, const std::string& cwd,
                      const std::string& exe) {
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
                      const std::string& cwd, const std::string& stdin_data, const std::string& exe,
                      bool keep_pwd) {
  RunOptions options = OptionsFor(args, cwd, exe);
  options.stdin_data = stdin_data;
  return RunOptionsWithFault(std::move(options), fault, keep_pwd);
}

// Runs `exe` with `args` in `cwd`, its standard input closed and the null
// device out of reach: the first file or directory the program opens gets
// descriptor 0, which is as good as any.
FaultRun RunWithStandardInputClosedForGood(const std::vector<std::string>& args,
                                           const std::string& cwd, const std::string& exe,
                                           const std::string& err) {
  RunOptions options = OptionsFor(args, cwd, exe);
  options.close_stdin = true;
  // The first open is that of the null device.
  return RunOptionsWithFault(std::move(options), {.call = "open", .err = err, .nth = 1});
}

std::string Content(size_t size) {
  std::string content(size, '\0');
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 31 + i / 97) % 256);
  return content;
}

std::string Line(const std::string& content, const std::string& path) {
  return StrHash("sha256sum", content) + "  " + path + "\n";
}

// Runs `exe` with `args` in `cwd` while every readlink fails with `err`, as
// on a system without /proc (ENOENT) or under a path longer than the system
// reports (ENAMETOOLONG): the program cannot learn its executable path.
// `argv0` is the first element of the argument vector (`exe` when empty). A
// lookup that took the failure for a short answer would grow its buffer
// until memory ran out; the program's memory is capped so that such a fault
// ends the run quickly instead of starving the machine.
FaultRun RunWithoutExecutablePath(const std::vector<std::string>& args, const std::string& cwd,
                                  const std::string& exe, const std::string& err,
                                  const std::string& argv0, const std::string& stdin_data) {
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

}  // namespace multisum::blackbox
