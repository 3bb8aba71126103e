// SPDX-License-Identifier: Apache-2.0
// Hostile and extreme input: huge directories and command lines, patterns
// built to blow up a backtracking matcher, link loops, every byte value in
// file names, a file that grows while it is read, closed standard streams
// and a closed pipe. The program must end, print only right results, and
// fail only in the ways it promises.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "digest/file_list.h"
#include "digest/hash.h"
#include "tests/process.h"

namespace multisum::blackbox {
namespace {

namespace fs = std::filesystem;

void Touch(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0) << path;
  close(fd);
}

std::vector<std::string> Lines(const std::string& out) {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

TEST(Hostile, DirectoryOfAHundredThousandEntries) {
  TempDir dir;
  constexpr int kEntries = 100000;
  char name[16];
  for (int i = 0; i < kEntries; ++i) {
    (void)snprintf(name, sizeof name, "f%06d", i);
    Touch(dir / name);
  }
  const RunResult r = RunProgram({"md5sum", "*"}, "", dir.path());
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), static_cast<size_t>(kEntries));
  const std::string empty = StrHash("md5sum", "") + "  ";
  for (int i = 0; i < kEntries; i += 9973) {
    (void)snprintf(name, sizeof name, "f%06d", i);
    EXPECT_EQ(lines[i], empty + name);
  }
  EXPECT_EQ(lines.back(), empty + "f099999");
}

TEST(Hostile, PatternOperandsThatWouldExplode) {
  TempDir dir;
  // 200-byte names against many stars: a backtracking matcher would try
  // every way of placing seven "a" pieces before giving up.
  const std::string all_a(200, 'a');
  const std::string ends_b = std::string(199, 'a') + "b";
  const std::string b_first = "b" + std::string(199, 'a');
  for (const std::string& name : {all_a, ends_b, b_first}) WriteFile(dir / name, name);
  ExpectOnly(RunProgram({"sha1sum", "*a*a*a*a*a*a*a*b"}, "", dir.path()),
             StrHash("sha1sum", ends_b) + "  " + ends_b + "\n");
  ExpectOnly(
      RunProgram({"sha1sum", std::string(64, '*') + "a*a*a*a*a*a*a*a*a*a*a*a*b*a"}, "", dir.path()),
      "");
  // "*" and 100,000 "/" would walk as many empty components: refused at once.
  ExpectOnly(RunProgram({"sha1sum", "*" + std::string(100000, '/')}, "", dir.path()), "");
}

TEST(Hostile, FiftyThousandOperands) {
  TempDir dir;
  std::vector<std::string> args = {"sha256sum"};
  std::string want;
  std::vector<std::string> names;
  names.reserve(1000);
  for (int i = 0; i < 1000; ++i) names.push_back(std::to_string(i) + ".f");
  for (const std::string& name : names) WriteFile(dir / name, name);
  // Each file named many times over, between operands that name nothing.
  for (int i = 0; args.size() <= 50000; ++i) {
    args.push_back(names[static_cast<size_t>(i) * 7 % names.size()]);
    args.push_back(std::to_string(i) + ".missing");
  }
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) want += StrHash("sha256sum", name) + "  " + name + "\n";
  ExpectOnly(RunProgram(args, "", dir.path()), want);
}

// An argument longer than 128 KiB cannot pass through execve, so the
// expansion is called directly here.
TEST(Hostile, MebibyteOperandsYieldNothing) {
  TempDir empty;  // patterns start in the working directory: make it bare
  const fs::path saved = fs::current_path();
  fs::current_path(empty.path());
  const size_t kMiB = 1 << 20;
  std::string dot_slashes;
  while (dot_slashes.size() < kMiB) dot_slashes += "./";
  const std::vector<std::string> operands = {
      std::string(kMiB, 'a'),                  // a literal name far too long
      dot_slashes + "tmp",                     // a literal path far too long
      "*" + std::string(kMiB, 'a'),            // a pattern no name can match
      "[" + std::string(kMiB, 'a'),            // a set never closed
      dot_slashes + "*",                       // a start directory too long
      "*/" + std::string(kMiB, 'a'),           // one component too long
      std::string(kMiB / 2, '*') + "/" + "x",  // a run of stars
      "*" + std::string(kMiB, '/'),            // far too many "/"
      std::string(kMiB - 1, '\\') + "*",       // escapes, then a star
  };
  for (const std::string& operand : operands) {
    EXPECT_EQ(GetFileList({operand}), std::vector<std::string>()) << operand.substr(0, 16);
  }
  EXPECT_EQ(GetFileList(operands), std::vector<std::string>());
  fs::current_path(saved);
}

TEST(Hostile, SymbolicLinkLoopsEndWithThePatternsComponents) {
  TempDir dir;
  WriteFile(dir / "f", "data");
  ASSERT_EQ(symlink(".", (dir / "loop").c_str()), 0);
  ASSERT_EQ(symlink("self", (dir / "self").c_str()), 0);
  ASSERT_EQ(symlink("ba", (dir / "ab").c_str()), 0);
  ASSERT_EQ(symlink("ab", (dir / "ba").c_str()), 0);
  // Only "loop" is a directory at every level; the other links cannot be
  // resolved and give no line; loop/loop/loop/loop is a directory.
  ExpectOnly(RunProgram({"md5sum", "*/*/*/*"}, "", dir.path()),
             StrHash("md5sum", "data") + "  loop/loop/loop/f\n");
  // Literal loops are listed but cannot be opened; ".." after a pattern
  // component matches nothing, since listings never hold it.
  ExpectOnly(RunProgram({"md5sum", "self", "ab", "loop/*/self", "*/../f"}, "", dir.path()), "");
}

TEST(Hostile, FileNamesWithEveryByteValue) {
  TempDir dir;
  std::vector<std::string> names;
  std::string every;
  for (int b = 1; b <= 255; ++b) {
    if (b == '/') continue;
    every += static_cast<char>(b);
    if (b != '.') names.emplace_back(1, static_cast<char>(b));
  }
  names.push_back(every);  // 254 bytes, within the longest name allowed
  for (const std::string& name : names) WriteFile(dir / name, name);
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
      return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
    });
  });
  std::string all, single;
  for (const std::string& name : names) {
    const std::string line = StrHash("sha1sum", name) + "  " + name + "\n";
    all += line;
    if (name.size() == 1) single += line;
  }
  // Names are printed byte for byte, line feeds and all.
  ExpectOnly(RunProgram({"sha1sum", "*"}, "", dir.path()), all);
  // A lone byte above 0x7F is one character of its own.
  ExpectOnly(RunProgram({"sha1sum", "?"}, "", dir.path()), single);
  // As literal operands, apart from those that hold a pattern character.
  std::vector<std::string> literals = {"sha1sum"};
  std::string want;
  for (const std::string& name : names) {
    if (name.find_first_of("*?[\\") != std::string::npos) continue;
    literals.push_back(name);
    want += StrHash("sha1sum", name) + "  " + name + "\n";
  }
  ExpectOnly(RunProgram(literals, "", dir.path()), want);
}

// The MD5 digests of every prefix of `data` at least `from` bytes long.
std::vector<std::string> PrefixDigests(const std::string& data, size_t from, size_t step) {
  std::vector<std::string> digests;
  StreamingDigest digest("md5sum");
  StreamingDigest copy("md5sum");
  digest.Update(data.data(), from);
  for (size_t size = from;; size += step) {
    copy.CopyFrom(digest);
    digests.push_back(copy.FinishHex());
    if (size + step > data.size()) break;
    digest.Update(data.data() + size, step);
  }
  return digests;
}

#if defined(MULTISUM_TEST_DYNAMIC)
// The shared build digests with libgcrypt. In FIPS mode libgcrypt 1.10
// refuses MD5, and the run must then say so with status 1; 1.11 allows it
// (as not approved), and the run must then print the right line.
TEST(Hostile, DigestLibraryInFipsModeRefusesOrDigestsRightly) {
  TempDir dir;
  WriteFile(dir / "a.txt", "a");
  RunOptions options;
  options.argv = {ProgramPath(), "md5sum", "a.txt"};
  options.cwd = dir.path();
  options.env = std::vector<std::string>{"LIBGCRYPT_FORCE_FIPS_MODE=1"};
  const RunResult r = RunChild(options);
  if (r.exit_status == 0) {
    EXPECT_EQ(r.out, "0cc175b9c0f1b6a831c399e269772661  a.txt\n");
    EXPECT_EQ(r.err, "");
  } else {
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "multisum: digest algorithm unavailable\n");
    EXPECT_EQ(r.out, "");
  }
}
#endif

TEST(Hostile, FileThatGrowsWhileItIsRead) {
  TempDir dir;
  constexpr size_t kStart = 1 << 20, kChunk = 4096, kChunks = 1024;
  std::string data(kStart + kChunk * kChunks, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + i / 4093);
  const std::string path = dir / "growing";
  WriteFile(path, data.substr(0, kStart));

  // The writer appends, in page-sized pieces, while the program reads.
  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
    for (size_t i = 0; fd >= 0 && i < kChunks; ++i) {
      if (write(fd, data.data() + kStart + i * kChunk, kChunk) != static_cast<ssize_t>(kChunk)) {
        _exit(1);
      }
    }
    _exit(fd >= 0 ? 0 : 1);
  }
  const RunResult r = RunProgram({"md5sum", "growing"}, "", dir.path());
  int status = 0;
  waitpid(writer, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Whatever the program saw, its line is the digest of what it read: the
  // file as it stood at some moment between the start and the end.
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
  ASSERT_EQ(r.out.size(), 32 + 2 + 7 + 1u) << r.out;
  EXPECT_EQ(r.out.substr(32), "  growing\n");
  const std::string hex = r.out.substr(0, 32);
  std::vector<std::string> seen = PrefixDigests(data, kStart, kChunk);
  if (std::find(seen.begin(), seen.end(), hex) == seen.end()) {
    seen = PrefixDigests(data, kStart, 1);  // a read that ended mid-page
  }
  EXPECT_NE(std::find(seen.begin(), seen.end(), hex), seen.end()) << hex;
}

struct RawResult {
  int exit_status = -1;
  int signal = 0;
  std::string err;  // standard error, when it was kept open
};

// Runs the program with `args` in `cwd`; `prepare` runs in the child just
// before exec to rearrange its descriptors and signals. Standard error goes
// to a file unless `prepare` closes it.
RawResult RunPrepared(const std::vector<std::string>& args, const std::string& cwd,
                      const std::function<void()>& prepare,
                      const std::string& exe = ProgramPath()) {
  TempDir tmp;
  const std::string err_path = tmp / "err";
  std::vector<std::string> argv = {exe};
  argv.insert(argv.end(), args.begin(), args.end());
  const pid_t pid = fork();
  if (pid < 0) return {};
  if (pid == 0) {
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = open("/dev/null", O_RDONLY);
    if (err < 0 || in < 0 || chdir(cwd.c_str()) != 0) _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(err, STDERR_FILENO);
    close(in);
    close(err);
    (void)signal(SIGPIPE, SIG_DFL);
    prepare();
    ExecProgram(exe, argv);
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  RawResult result;
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  std::ifstream in(err_path, std::ios::binary);
  result.err.assign(std::istreambuf_iterator<char>(in), {});
  return result;
}

TEST(Hostile, StandardStreamsClosedAtStart) {
  TempDir dir;
  WriteFile(dir / "a", "content");
  fs::create_directory(dir / "bin");
  // The program's own copy sits beside the directory, as hard links need.
  const std::string exe = ProgramNamed(dir, "multisum");
  const auto closing = [](const std::vector<int>& fds) {
    return [fds] {
      for (int fd : fds) close(fd);
    };
  };
  // With standard output closed, no file opened later may take its place,
  // and every result line is lost: that is a failed write, reported when
  // standard error is open, and status 1. The installer still links every
  // name first. A closed standard input reads as empty.
  const std::vector<std::string> modes[] = {{"md5sum", "a", "a"}, {"md5sum"}, {"-install", "bin"}};
  const std::vector<int> closed_sets[] = {{STDOUT_FILENO},
                                          {STDIN_FILENO, STDOUT_FILENO},
                                          {STDOUT_FILENO, STDERR_FILENO},
                                          {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}};
  for (const std::vector<std::string>& args : modes) {
    for (const std::vector<int>& closed : closed_sets) {
      SCOPED_TRACE(testing::PrintToString(args) + " closed " + testing::PrintToString(closed));
      fs::remove_all(dir / "bin");
      fs::create_directory(dir / "bin");
      const RawResult r = RunPrepared(args, dir.path(), closing(closed), exe);
      const bool stderr_open =
          std::find(closed.begin(), closed.end(), STDERR_FILENO) == closed.end();
      EXPECT_EQ(r.exit_status, 1);
      EXPECT_EQ(r.err, stderr_open ? "write error: Bad file descriptor\n" : "");
      EXPECT_EQ(ReadFile(dir / "a"), "content");
      if (args.front() == "-install") {
        for (std::string_view name : HashNames) {
          EXPECT_TRUE(fs::exists(dir / ("bin/" + std::string(name)))) << name;
        }
      }
    }
  }
  // Nothing to write, nothing lost; an option error keeps its status.
  RawResult r = RunPrepared({"-install", "missing"}, dir.path(), closing({STDOUT_FILENO}));
  EXPECT_EQ(r.exit_status, 0);
  EXPECT_EQ(r.err, "");
  r = RunPrepared({"-x"}, dir.path(), closing({STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}));
  EXPECT_EQ(r.exit_status, 2);
}

TEST(Hostile, ClosedPipeOnStandardOutput) {
  TempDir dir;
  WriteFile(dir / "a", "content");
  const auto into_closed_pipe = [](bool ignore_sigpipe) {
    return [ignore_sigpipe] {
      int fds[2];
      if (pipe(fds) != 0) _exit(126);
      close(fds[0]);  // nobody will ever read
      dup2(fds[1], STDOUT_FILENO);
      close(fds[1]);
      if (ignore_sigpipe) (void)signal(SIGPIPE, SIG_IGN);  // inherited across exec
    };
  };
  // The broken-pipe signal ends the program, as it ends any filter.
  RawResult r = RunPrepared({"md5sum", "a"}, dir.path(), into_closed_pipe(false));
  EXPECT_EQ(r.signal, SIGPIPE);
  EXPECT_EQ(r.err, "");
  // With the signal ignored, the lost line is reported.
  r = RunPrepared({"md5sum", "a"}, dir.path(), into_closed_pipe(true));
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "write error: Broken pipe\n");
}

TEST(Hostile, OutputFileOverTheSizeLimit) {
  TempDir dir;
  std::string want;
  for (int i = 100; i < 200; ++i) {  // 100 lines of 38 bytes
    const std::string name = std::to_string(i);
    WriteFile(dir / name, name);
    want += StrHash("md5sum", name) + "  " + name + "\n";
  }
  const std::string out = dir / "out";
  // The limit cuts the output after 1000 bytes. The kernel's answer is the
  // file-size signal, which would end the program without a word, the list
  // silently cut short; the failed write must be reported like any other.
  const RawResult r = RunPrepared({"md5sum", "1*"}, dir.path(), [&out] {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    const rlimit limit = {1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "write error: File too large\n");
  EXPECT_EQ(ReadFile(out), want.substr(0, 1000));
}

TEST(Hostile, PathsBeyondTheMemoryLimitAreAnErrorNotAnAbort) {
#if defined(MULTISUM_TEST_ASAN)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space: no address-space "
                  "limit leaves it room to start";
#endif
  if (UnderEmulation()) {
    GTEST_SKIP() << "the emulator keeps the guest's memory in an address space of its own, "
                    "which an address-space limit on the process does not bound";
  }
  // 300 links back to their own directory make '*/*/*' 27 million paths,
  // far more than 64 MiB of address space holds.
  TempDir dir;
  for (int i = 0; i < 300; ++i) {
    const std::string link = dir / std::to_string(i);
    ASSERT_EQ(symlink(".", link.c_str()), 0);
  }
  const std::string out = dir / "out";
  const RawResult r = RunPrepared({"md5sum", "*/*/*"}, dir.path(), [&out] {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
    const rlimit limit = {64 << 20, 64 << 20};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
  });
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_status, 1);
  EXPECT_EQ(r.err, "out of memory: too many paths to digest\n");
  EXPECT_EQ(ReadFile(out), "");
}

TEST(Hostile, OutOfDescriptorsEndsTheRunInsteadOfSkippingFiles) {
#if defined(MULTISUM_TEST_ASAN)
  GTEST_SKIP() << "AddressSanitizer needs descriptors of its own";
#endif
  if (UnderEmulation()) GTEST_SKIP() << "the emulator needs descriptors of its own";
#if defined(MULTISUM_TEST_DYNAMIC)
  GTEST_SKIP()
      << "the dynamic loader needs a descriptor to load the digest library before the program runs";
#endif
  TempDir dir;
  WriteFile(dir / "a.txt", "a");
  WriteFile(dir / "b.txt", "b");
  // With only the three standard streams allowed, neither a file nor a
  // directory can be opened: skipping them would print nothing, status 0.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"sha256sum", "a.txt", "*.txt"}, {"sha256sum", "a.txt", "b.txt"}}) {
    SCOPED_TRACE(args.back());
    const std::string out = dir / "out";
    const RawResult r = RunPrepared(args, dir.path(), [&out] {
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
      close(fd);
      const rlimit limit = {3, 3};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    });
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "out of resources: Too many open files\n");
    EXPECT_EQ(ReadFile(out), "");
  }

  // The installer, too: it opens DIR (a relative one from the working
  // directory), the program's own file and /proc/self/stat. Once DIR is
  // open the nine failure lines come before the message.
  fs::create_directory(dir / "bin");
  struct InstallCase {
    std::string dir;
    rlim_t limit;
    size_t lines;
  };
  const InstallCase installs[] = {
      {dir / "bin", 3, 0}, {"bin", 3, 0},       {dir / "bin", 4, 9},
      {"bin", 4, 0},       {dir / "bin", 5, 9}, {"bin", 5, 9},
  };
  for (const InstallCase& c : installs) {
    SCOPED_TRACE(c.dir + " with " + std::to_string(c.limit) + " descriptors");
    const std::string out = dir / "out";
    const RawResult r = RunPrepared({"-install", c.dir}, dir.path(), [&out, &c] {
      const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0) _exit(126);
      // Whatever else the test inherited would count against the limit.
      for (int other = STDERR_FILENO + 1; other < 1024; ++other) close(other);
      const rlimit limit = {c.limit, c.limit};
      if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(126);
    });
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.err, "out of resources: Too many open files\n");
    const std::string report = ReadFile(out);
    EXPECT_EQ(static_cast<size_t>(std::count(report.begin(), report.end(), '\n')), c.lines);
    EXPECT_TRUE(fs::is_empty(dir / "bin"));
  }
}

TEST(Hostile, TextModeShortOfMemoryIsAnErrorNotAnAbort) {
#if defined(MULTISUM_TEST_ASAN)
  GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
#endif
  if (UnderEmulation()) {
    GTEST_SKIP() << "an address-space limit does not bound the emulator's guest memory";
  }
  // Where memory runs out depends on the build, so the limit is raised step
  // by step from where the program can start at all to where text mode has
  // what it needs. At every step the run must either print the right digest
  // or say that memory ran out: never abort.
  TempDir dir;
  std::string input(300000, 'x');
  input[1000] = ' ';
  WriteFile(dir / "in", input);
  const std::string want = StrHash("sha256sum", input) + "\n";
  const std::string out = dir / "out";
  const auto capped = [&](rlim_t bytes, bool text_mode) {
    return RunPrepared(
        text_mode ? std::vector<std::string>{"sha256sum"} : std::vector<std::string>{"-author"},
        dir.path(), [&out, &dir, bytes] {
          const int in = open((dir / "in").c_str(), O_RDONLY);
          const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
          if (in < 0 || fd < 0 || dup2(in, STDIN_FILENO) < 0 || dup2(fd, STDOUT_FILENO) < 0) {
            _exit(126);
          }
          const rlimit limit = {bytes, bytes};
          if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        });
  };
  int short_of_memory = 0;
  bool digested = false;
  for (rlim_t cap = rlim_t{1} << 20; cap <= rlim_t{64} << 20 && !digested; cap += 32 << 10) {
    const RawResult r = capped(cap, true);
    if (r.exit_status == 0 && ReadFile(out) == want) {
      digested = true;
    } else if (r.exit_status == 1 && r.err == "out of memory: cannot digest standard input\n") {
      EXPECT_EQ(ReadFile(out), "");
      ++short_of_memory;
    } else {
      // Only a program that cannot even start under this limit may fail
      // otherwise; then it fails the same way without reading anything.
      const RawResult start = capped(cap, false);
      EXPECT_NE(start.exit_status, 0) << "limit " << cap << ": status " << r.exit_status
                                      << ", signal " << r.signal << ", " << r.err;
    }
  }
  EXPECT_TRUE(digested);
  EXPECT_GT(short_of_memory, 0) << "no limit left text mode short of memory";
}

// A parent may leave a standard stream in non-blocking mode (the flag
// belongs to the open file, which the child shares). A full pipe or an
// empty one then says "try again": the program must wait, not give up.
TEST(Hostile, NonBlockingStandardOutputIsWaitedFor) {
  TempDir dir;
  std::string want;
  for (int i = 1000; i < 4000; ++i) {  // about 120 KB of lines, more than a pipe holds
    const std::string name = std::to_string(i);
    WriteFile(dir / name, name);
    want += StrHash("md5sum", name) + "  " + name + "\n";
  }
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  ASSERT_EQ(fcntl(out[1], F_SETFL, O_NONBLOCK), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    if (chdir(dir.path().c_str()) != 0) _exit(127);
    ExecProgram(ProgramPath(), {ProgramPath(), "md5sum", "*"});
  }
  close(out[1]);
  usleep(300 * 1000);  // let the pipe fill up before anything is read
  std::string got;
  char buf[65536];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
    if (n > 0) got.append(buf, static_cast<size_t>(n));
    if (n < 0 && errno != EINTR) break;
  }
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(got == want) << "got " << got.size() << " of " << want.size() << " bytes";
}

TEST(Hostile, NonBlockingStandardInputIsWaitedFor) {
  TempDir dir;
  int in[2];
  ASSERT_EQ(pipe(in), 0);
  ASSERT_EQ(fcntl(in[0], F_SETFL, O_NONBLOCK), 0);
  const std::string out_path = dir / "out";
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0) _exit(127);
    dup2(in[0], STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    close(in[0]);
    close(in[1]);
    close(out);
    ExecProgram(ProgramPath(), {ProgramPath(), "sha256sum"});
  }
  close(in[0]);
  // The program finds the pipe empty at first. If it gives up, the writes
  // below fail; what it printed tells.
  (void)signal(SIGPIPE, SIG_IGN);
  usleep(200 * 1000);
  (void)!write(in[1], " abc", 4);
  usleep(100 * 1000);
  (void)!write(in[1], "def\n", 4);
  close(in[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile(out_path), StrHash("sha256sum", "abcdef") + "\n");
}

}  // namespace
}  // namespace multisum::blackbox
