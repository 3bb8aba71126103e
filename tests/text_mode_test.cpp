// SPDX-License-Identifier: Apache-2.0
// Command-name resolution and text mode, seen from outside the program.
#include <array>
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
