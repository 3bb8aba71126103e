// SPDX-License-Identifier: Apache-2.0
// The shell recipes of the manual's SCRIPTING section, run as written, with
// the program on PATH as sha256sum.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "digest/hash.h"
#include "tests/process.h"

namespace multisum::blackbox {
namespace {

namespace fs = std::filesystem;

// A fixture directory "work" and a "bin" that holds the program as
// sha256sum, first on PATH.
class Recipe : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(tmp_ / "bin");
    fs::create_directory(work_);
    if (!UnderEmulation()) {
      PlaceProgram(tmp_ / "bin/sha256sum");
      return;
    }
    // The shell cannot start a program of another architecture itself: the
    // command on PATH starts the program, under its name, in the emulator.
    fs::create_directory(tmp_ / "emulated");
    const std::string exe = tmp_ / "emulated/sha256sum";
    PlaceProgram(exe);
    const std::string wrapper = tmp_ / "bin/sha256sum";
    WriteFile(wrapper, "#!/bin/sh\nexec " + ShellCommandFor(exe) + " \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
  }

  static void PlaceProgram(const std::string& path) {
    if (link(ProgramPath().c_str(), path.c_str()) != 0) {
      fs::copy_file(ProgramPath(), path);
      fs::permissions(path, fs::perms::owner_all);
    }
  }

  RunResult Shell(const std::string& script, const std::vector<std::string>& args = {},
                  const std::string& stdin_data = "") {
    RunOptions options;
    options.exe = "/bin/sh";
    options.argv = {"sh", "-c", script, "sh"};
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.cwd = work_;
    options.stdin_data = stdin_data;
    options.env = std::vector<std::string>{"PATH=" + (tmp_ / "bin") + ":/usr/bin:/bin", "LC_ALL=C"};
    return RunChild(options);
  }

  static std::string Line(const std::string& content, const std::string& path) {
    return StrHash("sha256sum", content) + "  " + path + "\n";
  }

  TempDir tmp_;
  std::string work_ = tmp_ / "work";
};

TEST_F(Recipe, ExactDigestOfStandardInput) {
  EXPECT_EQ(Shell("printf 'foo\\n' | sha256sum /dev/stdin").out, Line("foo\n", "/dev/stdin"));
}

TEST_F(Recipe, EscapedNamesFromFindAreEachDigestedOnce) {
  // Unescaped, 'a*b' would select "ab" and "axb" too, '[x]' would select
  // "x" and not itself, 'q?' would select "qx", and a backslash would vanish.
  const std::vector<std::string> names = {
      "a*b", "ab", "axb", "q?", "qx", "[x]", "x", "back\\slash", "]", "sub/[a-z]*", "sub/.hidden",
  };
  fs::create_directory(work_ + "/sub");
  std::vector<std::string> paths = names;
  std::sort(paths.begin(), paths.end());
  std::string want;
  for (const std::string& name : paths) {
    WriteFile(work_ + "/" + name, "content of " + name);
    want += Line("content of " + name, name);
  }
  const RunResult r = Shell(
      "find . -type f -printf '%P\\0' |\n"
      "  sed -z 's/[][*?\\\\]/\\\\&/g' |\n"
      "  xargs -0 -r sha256sum");
  EXPECT_EQ(r.out, want);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.exit_status, 0);
}

TEST_F(Recipe, SkippedFilesAreCounted) {
  WriteFile(work_ + "/a", "a");
  WriteFile(work_ + "/b", "b");
  fs::create_directory(work_ + "/dir");
  const std::string recipe =
      "lines=$(sha256sum -- \"$@\" | wc -l)\n"
      "[ \"$lines\" -eq $# ] || echo \"$(($# - lines)) skipped\" >&2";
  EXPECT_EQ(Shell(recipe, {"a", "dir", "b", "missing"}).err, "2 skipped\n");
  EXPECT_EQ(Shell(recipe, {"a", "b"}).err, "");
}

TEST_F(Recipe, ListIsCheckedByAnotherToolsCheckMode) {
  if (access("/usr/bin/sha256sum", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/sha256sum";
  fs::create_directory(work_ + "/data");
  WriteFile(work_ + "/data/one", "1");
  WriteFile(work_ + "/data/two words", "2");
  const RunResult r = Shell("sha256sum 'data/*' > SUMS\n/usr/bin/sha256sum -c SUMS");
  EXPECT_EQ(r.out, "data/one: OK\ndata/two words: OK\n");
  EXPECT_EQ(r.exit_status, 0);
}

}  // namespace
}  // namespace multisum::blackbox
