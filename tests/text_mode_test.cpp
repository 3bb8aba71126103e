// SPDX-License-Identifier: Apache-2.0
// Command-name resolution and text mode, seen from outside the program.
#include <unistd.h>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "digest/hash.h"
#include "tests/process.h"

namespace multisum::blackbox {
namespace {

const std::string kMd5Empty = "d41d8cd98f00b204e9800998ecf8427e\n";
const std::string kSha3Abc = "3a985da74fe225b2045c172d6bd390bd855f086e3e9d525b46bfe24511431532\n";

TEST(TextMode, EveryCommandNameDigestsTrimmedStandardInput) {
  TempDir dir;
  for (std::string_view name : HashNames) {
    const std::string want = StrHash(name, "a b") + "\n";
    // Under its own name (a hard link) and as the first operand.
    RunResult linked = RunProgram({}, "\t a b \r\n", "", ProgramNamed(dir, std::string(name)));
    RunResult operand = RunProgram({std::string(name)}, "\t a b \r\n");
    for (const RunResult& r : {linked, operand}) {
      EXPECT_EQ(r.out, want) << name;
      EXPECT_EQ(r.err, "");
      EXPECT_EQ(r.exit_status, 0);
    }
  }
}

TEST(TextMode, LineEndsAndEmptyInput) {
  for (const char* input : {"abc", "abc\n", "abc\r\n", "  abc\n\n"}) {
    EXPECT_EQ(RunProgram({"sha3sum256"}, input).out, kSha3Abc) << input;
  }
  EXPECT_EQ(RunProgram({"md5sum"}, "").out, kMd5Empty);
  EXPECT_EQ(RunProgram({"md5sum"}, " \t\n\n ").out, kMd5Empty);
}

TEST(TextMode, InputThatArrivesOneByteAtATime) {
  // A whole input of one byte comes in one read of one byte.
  ExpectOnly(RunProgram({"md5sum"}, "a"), StrHash("md5sum", "a") + "\n");

  // As from a person typing: each byte written alone, after a pause, so
  // that every read returns one byte, even inside a character.
  const std::vector<std::string> bytes = {"\t",   " ",    "a", "\xc2", "\xa0", "b",    "\xe2",
                                          "\x82", "\xac", " ", "\xe3", "\x80", "\x80", "\n"};
  RunOptions options;
  options.exe = "/bin/sh";
  options.argv = {"sh", "-c",
                  "for b; do printf %s \"$b\"; sleep 0.02; done | " +
                      ShellCommandFor(ProgramPath()) + " sha256sum",
                  "sh"};
  options.argv.insert(options.argv.end(), bytes.begin(), bytes.end());
  const std::string kept = "a\xc2\xa0" /* no-break space */ "b\xe2\x82\xac" /* euro sign */;
  ExpectOnly(RunChild(options), StrHash("sha256sum", kept) + "\n");
}

TEST(TextMode, ClosedStandardInputReadsAsEmpty) {
  RunOptions options;
  options.argv = {"multisum", "md5sum"};
  options.close_stdin = true;
  RunResult r = RunChild(options);
  EXPECT_EQ(r.out, kMd5Empty);
  EXPECT_EQ(r.exit_status, 0);
}

TEST(TextMode, StandardInputThatCannotBeReadIsAnError) {
  // A directory, and a descriptor open for writing only: nothing to digest,
  // and the run must not pass for one that digested nothing.
  TempDir dir;
  WriteFile(dir / "f", "");
  const std::pair<std::string, std::string> cases[] = {
      {"<", "cannot read standard input: Is a directory\n"},
      {"0>>", "cannot read standard input: Bad file descriptor\n"},
  };
  for (const auto& [redirection, message] : cases) {
    SCOPED_TRACE(redirection);
    RunOptions options;
    options.exe = "/bin/sh";
    options.argv = {
        "sh", "-c",
        "exec " + ShellCommandFor(ProgramPath()) + " sha256sum " + redirection + " \"$1\"", "sh",
        redirection == "<" ? dir.path() : dir / "f"};
    const RunResult r = RunChild(options);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message);
    EXPECT_EQ(r.exit_status, 1);
  }
}

TEST(Dispatch, NamesThatSettleNothingEndSilently) {
  TempDir dir;
  WriteFile(dir / "a", "x");
  const std::vector<std::vector<std::string>> cases = {
      {},                  // no operands: standard input is not even read
      {"a", "sha256sum"},  // only the first operand can name the command
      {"SHA256SUM"},       // case matters
      {"sha256sum.exe"},   // no extension stripping for operands
  };
  for (const auto& args : cases) {
    RunResult r = RunProgram(args, "data", dir.path());
    EXPECT_EQ(r.out, "") << testing::PrintToString(args);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exit_status, 0);
  }
}

TEST(Dispatch, ExecutableNameWinsAndExtensionsAreDropped) {
  TempDir dir;
  WriteFile(dir / "sha1sum", "content");
  // Started as md5sum, the operand sha1sum is just a file to digest with MD5.
  RunResult r = RunProgram({"sha1sum"}, "", dir.path(), ProgramNamed(dir, "md5sum"));
  EXPECT_EQ(r.out, StrHash("md5sum", "content") + "  sha1sum\n");
  // sha256sum.exe acts as sha256sum; SHA1SUM and sha1sum-old are no commands.
  EXPECT_EQ(RunProgram({}, "abc", "", ProgramNamed(dir, "sha256sum.exe")).out,
            StrHash("sha256sum", "abc") + "\n");
  EXPECT_EQ(RunProgram({}, "abc", "", ProgramNamed(dir, "SHA1SUM")).out, "");
  EXPECT_EQ(RunProgram({}, "abc", "", ProgramNamed(dir, "sha1sum-old")).out, "");
}

TEST(Dispatch, InvocationNameComesFromTheExecutableNotArgvZero) {
  RunOptions options;
  options.argv = {"sha256sum"};  // argv[0] lies; the file is named multisum
  options.stdin_data = "abc";
  EXPECT_EQ(RunChild(options).out, "");
}

// The words that run a command inside `root` as its root directory: chroot
// as root, or in a user namespace of its own (unshare -r) otherwise. Empty
// when the tools are not there.
std::vector<std::string> ChrootWords(const std::string& root) {
  const auto found = [](std::initializer_list<const char*> paths) {
    for (const char* path : paths) {
      if (access(path, X_OK) == 0) return std::string(path);
    }
    return std::string();
  };
  const std::string chroot = found({"/usr/sbin/chroot", "/usr/bin/chroot", "/sbin/chroot"});
  if (chroot.empty()) return {};
  if (geteuid() == 0) return {chroot, root};
  const std::string unshare = found({"/usr/bin/unshare", "/bin/unshare"});
  if (unshare.empty()) return {};
  return {unshare, "-r", chroot, root};
}

TEST(Dispatch, InAChrootWithoutProcTheNameCalledByDecides) {
  // The static program alone in an empty root directory: no /proc, so it
  // cannot learn its own path, and goes by the name it was called by. Only
  // -install needs the real file, and links nothing.
#if defined(MULTISUM_TEST_DYNAMIC) || defined(MULTISUM_TEST_ASAN)
  GTEST_SKIP() << "the program is linked dynamically: an empty root directory lacks its libraries";
#endif
  if (UnderEmulation()) GTEST_SKIP() << "the emulator is not in the empty root directory";
  TempDir root;
  std::filesystem::copy_file(ProgramPath(), root / "multisum");
  std::filesystem::create_hard_link(root / "multisum", root / "md5sum");
  std::filesystem::create_directory(root / "bin");
  WriteFile(root / "sha1sum", "content");
  const std::vector<std::string> words = ChrootWords(root.path());
  if (words.empty()) GTEST_SKIP() << "no chroot, or no unshare to use it without being root";
  const auto run = [&words](const std::vector<std::string>& args, const std::string& input = "") {
    RunOptions options;
    options.exe = words.front();
    options.argv = words;
    options.argv.insert(options.argv.end(), args.begin(), args.end());
    options.stdin_data = input;
    return RunChild(options);
  };
  const RunResult probe = run({"/multisum", "-author"});
  if (probe.exit_status != 0) GTEST_SKIP() << "cannot enter a chroot here: " << probe.err;

  ExpectOnly(run({"/md5sum", "sha1sum"}), StrHash("md5sum", "content") + "  sha1sum\n");
  ExpectOnly(run({"/md5sum"}, "abc\n"), StrHash("md5sum", "abc") + "\n");
  ExpectOnly(run({"/multisum", "sha256sum", "sha1sum"}),
             StrHash("sha256sum", "content") + "  sha1sum\n");
  const RunResult unknown = run({"/multisum", "sha1sum.txt"});
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err,
            "cannot tell which command was started: the program's own path cannot be read (No "
            "such file or directory); \"multisum ALGORITHM ...\" works without it\n");
  EXPECT_EQ(unknown.exit_status, 1);

  const RunResult install = run({"/md5sum", "-install", "/bin"});
  std::string report;
  for (std::string_view name : HashNames) {
    report +=
        "\xe4\xb8\xba /bin/" + std::string(name) +
        "\t<<===>>\t \xe5\x88\x9b\xe5\xbb\xba\xe9\x93\xbe\xe6\x8e\xa5\xe9\x94\x99\xe8\xaf\xaf\n";
  }
  EXPECT_EQ(install.out, report);
  EXPECT_EQ(install.err, "cannot install: the running program's own file cannot be determined\n");
  EXPECT_EQ(install.exit_status, 1);
  EXPECT_TRUE(std::filesystem::is_empty(root / "bin"));
}

TEST(Output, WriteFailureIsReportedWithStatusOne) {
  RunOptions options;
  options.argv = {"multisum", "md5sum"};
  options.stdout_path = "/dev/full";
  RunResult r = RunChild(options);
  EXPECT_EQ(r.err, "write error: No space left on device\n");
  EXPECT_EQ(r.exit_status, 1);
}

}  // namespace
}  // namespace multisum::blackbox
