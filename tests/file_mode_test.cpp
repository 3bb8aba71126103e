// SPDX-License-Identifier: Apache-2.0
// File mode seen from outside: operand expansion and one result line per file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "digest/hash.h"
#include "tests/process.h"

namespace multisum::blackbox {
namespace {

std::string Line(std::string_view name, const std::string& content, const std::string& path) {
  return StrHash(name, content) + "  " + path + "\n";
}

// Bytes that are not all text, with white space at both ends.
std::string Content(size_t size) {
  std::string content(size, '\0');
  for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7 + i / 251) % 256);
  if (size > 0) content.front() = ' ';
  if (size > 1) content.back() = '\n';
  return content;
}

TEST(FileMode, OneLinePerPathInByteOrder) {
  TempDir dir;
  // Paths are printed byte for byte: no quoting or escaping of spaces,
  // backslashes or line feeds.
  const std::vector<std::string> names = {"A b.txt", "a.txt", "b.txt", "back\\slash", "line\nfeed"};
  for (const std::string& name : names) WriteFile(dir / name, "content of " + name);
  mkdir((dir / "sub").c_str(), 0755);  // matched by "*", but gives no line

  // "./a.txt" and "a.txt" are two paths; "b.txt" and "a.txt" come once each.
  RunResult r = RunProgram({"sha256sum", "b.txt", "*", "a.txt", "./a.txt"}, "", dir.path());
  std::string want = Line("sha256sum", "content of a.txt", "./a.txt");
  for (const std::string& name : names) want += Line("sha256sum", "content of " + name, name);
  ExpectOnly(r, want);
}

TEST(FileMode, EveryCommandNameGivesItsDigest) {
  TempDir dir;
  WriteFile(dir / "f", "abc");
  for (std::string_view name : HashNames) {
    ExpectOnly(RunProgram({std::string(name), "f"}, "", dir.path()), Line(name, "abc", "f"));
  }
}

TEST(FileMode, SizesAroundTheReadBufferAreDigestedWhole) {
  TempDir dir;
  std::vector<std::string> operands = {"sha512sum"};
  std::string want;
  for (size_t size : {0, 1, 8191, 8192, 8193, 3 * 8192 + 5}) {
    const std::string name = "size" + std::to_string(size);
    WriteFile(dir / name, Content(size));
    operands.push_back(name);
  }
  RunResult r = RunProgram(operands, "", dir.path());
  // The paths sort as text: size0, size1, size24581, size8191, ...
  for (size_t size : {0, 1, 24581, 8191, 8192, 8193}) {
    want += Line("sha512sum", Content(size), "size" + std::to_string(size));
  }
  ExpectOnly(r, want);
}

TEST(FileMode, UnusablePathsAreSkippedSilently) {
  TempDir dir;
  WriteFile(dir / "a", "first");
  WriteFile(dir / "z", "last");
  WriteFile(dir / "target", "pointed at");
  mkdir((dir / "dir").c_str(), 0755);
  ASSERT_EQ(symlink("target", (dir / "link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
  RunResult r =
      RunProgram({"md5sum", "z", "missing", "dir", "dangling", "link", "a"}, "", dir.path());
  // A symbolic link to a file shows the link's own path.
  ExpectOnly(r, Line("md5sum", "first", "a") + Line("md5sum", "pointed at", "link") +
                    Line("md5sum", "last", "z"));
}

TEST(FileMode, StandardInputIsNeverReadForOperands) {
  TempDir dir;
  // Operands that yield nothing give no output at all, not the digest of
  // standard input.
  ExpectOnly(RunProgram({"sha1sum", "missing", "*.none", "[a"}, "stdin data", dir.path()), "");
  // "-" is a file like any other.
  WriteFile(dir / "-", "dash");
  ExpectOnly(RunProgram({"sha1sum", "-"}, "stdin data", dir.path()), Line("sha1sum", "dash", "-"));
}

TEST(FileMode, NamedPipeIsReadUntilItsWriterCloses) {
  TempDir dir;
  const std::string fifo = dir / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WriteFile(dir / "z", "after");
  const std::string data = Content(100000);  // more than a pipe holds

  pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    alarm(60);  // never outlive a program that fails to open the pipe
    int fd = open(fifo.c_str(), O_WRONLY);
    if (fd < 0) _exit(1);
    for (size_t done = 0; done < data.size();) {
      ssize_t n = write(fd, data.data() + done, std::min<size_t>(4096, data.size() - done));
      if (n < 0 && errno != EINTR) _exit(1);
      if (n > 0) done += static_cast<size_t>(n);
    }
    close(fd);
    _exit(0);
  }
  RunResult r = RunProgram({"sha256sum", "fifo", "z"}, "", dir.path());
  int status = 0;
  waitpid(writer, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ExpectOnly(r, Line("sha256sum", data, "fifo") + Line("sha256sum", "after", "z"));
}

// Opening /proc/self/mem works, but reading at offset 0 (never mapped) fails
// with EIO: a real read error on a file that opened fine.
bool FirstReadFailsWithEio(const char* path) {
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char byte;
  const bool eio = read(fd, &byte, 1) < 0 && errno == EIO;
  close(fd);
  return eio;
}

TEST(FileMode, ReadErrorGivesNoLineAndTheNextFileGoesOn) {
  if (!FirstReadFailsWithEio("/proc/self/mem")) {
    GTEST_SKIP() << "reading /proc/self/mem does not fail with EIO on this system";
  }
  TempDir dir;
  WriteFile(dir / "z", "after");
  // A digest of the bytes before the error would pass a partial result off
  // as the file's, so the file gets no line at all.
  ExpectOnly(RunProgram({"sha256sum", "/proc/self/mem", "z"}, "", dir.path()),
             Line("sha256sum", "after", "z"));
}

}  // namespace
}  // namespace multisum::blackbox
