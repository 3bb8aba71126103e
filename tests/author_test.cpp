// SPDX-License-Identifier: Apache-2.0
// The maker information block (-author).
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
// For the std::string_view settings made into strings: one version of
// include-what-you-use counts that as a use, another does not.
#include <string_view>  // IWYU pragma: keep
#include <vector>

#include <gtest/gtest.h>

#include "install/author_settings.h"
#include "tests/process.h"

namespace multisum::blackbox {
namespace {

const std::string kRule(40, '-');

// The block built from the configured values; the labels are spelled as
// UTF-8 bytes (U+817E U+8BAF U+6263 U+6263 U+FF1A, U+7535 U+5B50 U+90AE
// U+7BB1 U+FF1A) so that a wrong character in the program shows.
std::string ExpectedBlock() {
  return "welcome to our website " + std::string(kAuthorWebsite) + "\n" + kRule + "\n" +
         "\xe8\x85\xbe\xe8\xae\xaf\xe6\x89\xa3\xe6\x89\xa3\xef\xbc\x9a" + std::string(kAuthorQq) +
         "\n" + "\xe7\x94\xb5\xe5\xad\x90\xe9\x82\xae\xe7\xae\xb1\xef\xbc\x9a" +
         std::string(kAuthorEmail) + "\n" + kRule + "\n";
}

TEST(AuthorInformation, PrintsTheFiveLineBlock) {
  RunResult run = RunProgram({"-author"});
  EXPECT_EQ(run.out, ExpectedBlock());
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);

  std::vector<std::string> lines;
  for (size_t pos = 0; pos < run.out.size();) {
    size_t end = run.out.find('\n', pos);
    if (end == std::string::npos) end = run.out.size() - 1;
    lines.push_back(run.out.substr(pos, end + 1 - pos));
    pos = end + 1;
  }
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[1], lines[4]);
  EXPECT_EQ(lines[1].size(), 41u);
}

TEST(AuthorInformation, WinsOverInstallAndOperandsUnderEveryName) {
  const std::vector<std::vector<std::string>> arg_lists = {
      {"-author", "-install", "d"},     {"-install", "d", "-author"}, {"--author", "--install=d"},
      {"-author", "sha256sum", "file"}, {"-author", "file"},
  };
  for (const char* name : {"multisum", "sha256sum"}) {
    for (const auto& args : arg_lists) {
      SCOPED_TRACE(std::string(name) + " " + testing::PrintToString(args));
      TempDir tmp;
      const std::string exe = ProgramNamed(tmp, name);
      std::filesystem::create_directory(tmp / "d");
      WriteFile(tmp / "file", "content");

      RunResult run = RunProgram(args, "standard input", tmp.path(), exe);
      EXPECT_EQ(run.out, ExpectedBlock());
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.exit_status, 0);
      EXPECT_TRUE(std::filesystem::is_empty(tmp / "d"));
    }
  }
}

}  // namespace
}  // namespace multisum::blackbox
