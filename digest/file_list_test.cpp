// SPDX-License-Identifier: Apache-2.0
#include "digest/file_list.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace multisum {
namespace {

namespace fs = std::filesystem;
using Paths = std::vector<std::string>;

std::string MakeTempDir() {
  std::string templ = (fs::temp_directory_path() / "multisum-file-list-XXXXXX").string();
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return templ;
}

void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

std::string Repeated(const std::string& piece, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// Runs each test in the fixture tree as the working directory:
//   a.txt  b.txt  B.txt  .hidden
//   sub/   c.txt  .d.txt
//   more/  link -> ../a.txt   dangling -> nowhere   sublink -> ../sub
//          "two words"  "*"  "[x]"  "x"  "a\b"  "ab"  "é.txt"  "-"
class FileListTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    root_ = new std::string(MakeTempDir());
    const fs::path root = *root_;
    for (const char* name : {"a.txt", "b.txt", "B.txt", ".hidden"}) Touch(root / name);
    fs::create_directory(root / "sub");
    Touch(root / "sub/c.txt");
    Touch(root / "sub/.d.txt");
    const fs::path more = root / "more";
    fs::create_directory(more);
    fs::create_symlink("../a.txt", more / "link");
    fs::create_symlink("nowhere", more / "dangling");
    fs::create_directory_symlink("../sub", more / "sublink");
    for (const char* name : {"two words", "*", "[x]", "x", "a\\b", "ab", "\xC3\xA9.txt", "-"}) {
      Touch(more / name);
    }
  }

  static void TearDownTestSuite() {
    fs::remove_all(*root_);
    delete root_;
  }

  void SetUp() override {
    saved_cwd_ = fs::current_path();
    fs::current_path(*root_);
  }

  void TearDown() override { fs::current_path(saved_cwd_); }

  static std::string* root_;
  fs::path saved_cwd_;
};

std::string* FileListTest::root_ = nullptr;

TEST_F(FileListTest, OperandsToPaths) {
  const struct {
    Paths operands;
    Paths paths;
  } cases[] = {
      // Literal operands: as typed, sorted by bytes, repeats dropped.
      {{"b.txt", "a.txt"}, {"a.txt", "b.txt"}},
      {{"a.txt", "a.txt"}, {"a.txt"}},
      {{"./a.txt", "a.txt"}, {"./a.txt", "a.txt"}},
      {{"missing.txt", "a.txt"}, {"a.txt"}},
      {{"sub/"}, {"sub/"}},
      {{"more/link", "more/dangling", "more/-", "more/two words"},
       {"more/-", "more/dangling", "more/link", "more/two words"}},
      {{"", "-", "more/two"}, {}},
      // Patterns: hidden names match, "." and ".." never do.
      {{"a*", "*.txt"}, {"B.txt", "a.txt", "b.txt"}},
      {{"*"}, {".hidden", "B.txt", "a.txt", "b.txt", "more", "sub"}},
      {{".*"}, {".hidden"}},
      {{"*.TXT"}, {}},
      // The start directory works as the system resolves it; the paths made
      // from it are cleaned.
      {{"./*.txt"}, {"B.txt", "a.txt", "b.txt"}},
      {{"sub//*.txt"}, {"sub/.d.txt", "sub/c.txt"}},
      {{"sub/../*.txt"}, {"B.txt", "a.txt", "b.txt"}},
      {{"more//[[x]*"}, {"more/[x]", "more/x"}},
      {{"./sub/*", "sub/*"}, {"sub/.d.txt", "sub/c.txt"}},
      {{"more/sublink/*.txt"}, {"more/sublink/.d.txt", "more/sublink/c.txt"}},
      {{"a.txt/*", "missing/*"}, {}},
      // A start directory one byte short of the system's limit on a path,
      // which the "/" in front of the pattern would take over it.
      {{Repeated("./", (PATH_MAX - 4) / 2) + "sub/*.txt"}, {"sub/.d.txt", "sub/c.txt"}},
      // Components after the first pattern are matched against listings.
      {{"*/c.txt"}, {"sub/c.txt"}},
      {{"s?b/c.txt"}, {"sub/c.txt"}},
      {{"*/*"},
       {"more/*", "more/-", "more/[x]", "more/a\\b", "more/ab", "more/dangling", "more/link",
        "more/sublink", "more/two words", "more/x", "more/\xC3\xA9.txt", "sub/.d.txt",
        "sub/c.txt"}},
      {{"*//c.txt", "*/./c.txt", "*/", "*/..", "sub/*/", "*/sublink/."}, {}},
      // Symbolic links are matched like any name, dangling or not.
      {{"more/d*", "more/l*"}, {"more/dangling", "more/link"}},
      // Sets, escapes and characters.
      {{"[!b]*"}, {"b.txt"}},
      {{"[^b]*"}, {".hidden", "B.txt", "a.txt", "more", "sub"}},
      {{"more/\\*"}, {"more/*"}},
      {{"more/[x]"}, {"more/x"}},
      {{"more/\\[x]", "more/[[]x]"}, {"more/[x]"}},
      {{"more/a\\\\b"}, {"more/a\\b"}},
      {{"more/a\\b"}, {"more/ab"}},
      {{"more/?.txt"}, {"more/\xC3\xA9.txt"}},
      {{"more/??.txt"}, {}},
      // Malformed operands give nothing and leave the others alone.
      {{"[a", "[]a]", "[a-]", "[a/b]", "a\\", "a\\/b", "[a-z", "a.txt"}, {"a.txt"}},
      {{"*" + std::string(100000, '/')}, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileList(c.operands), c.paths) << testing::PrintToString(c.operands);
  }
}

TEST_F(FileListTest, AbsolutePatterns) {
  const std::string root = *root_;
  EXPECT_EQ(GetFileList({root + "/*.txt"}),
            Paths({root + "/B.txt", root + "/a.txt", root + "/b.txt"}));
  // A start directory of "/" (or "//", less its last "/") gives "/name", not
  // "//name".
  // The fixture's top-level directory, such as "/tmp".
  const std::string top = (fs::path("/") / *std::next(fs::path(root).begin())).string();
  for (const char* operand : {"/*", "//*"}) {
    const PathList paths = GetFileList({operand});
    EXPECT_NE(std::find(paths.begin(), paths.end(), top), paths.end()) << operand;
    for (std::string_view path : paths) EXPECT_NE(path.substr(0, 2), "//") << path;
  }
}

TEST(FileListSymbolicLinks, DotDotAfterALinkKeepsNamingTheListedEntries) {
  // link -> real/sub: the system takes "link/.." to be "real", which plain
  // cleaning would turn into ".", naming ./x.txt in place of real/x.txt.
  const fs::path dir = MakeTempDir();
  fs::create_directories(dir / "real/sub");
  for (const char* name : {"real/x.txt", "real/y.txt", "real/sub/z", "x.txt"}) Touch(dir / name);
  fs::create_directory_symlink("real/sub", dir / "link");
  const fs::path saved = fs::current_path();
  fs::current_path(dir);
  const struct {
    Paths operands;
    Paths paths;
  } cases[] = {
      {{"link/../*.txt"}, {"link/../x.txt", "link/../y.txt"}},
      {{"link/./../*.txt", "link//..//*.txt"}, {"link/../x.txt", "link/../y.txt"}},
      // A ".." after a directory that is no link is still cleaned away.
      {{"real/../link/../*.txt", "link/../sub/../*.txt"}, {"link/../x.txt", "link/../y.txt"}},
      {{"real/sub/../*.txt"}, {"real/x.txt", "real/y.txt"}},
      {{"link/../s*/z"}, {"link/../sub/z"}},
      {{"link/../../*.txt"}, {"link/../../x.txt"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileList(c.operands), c.paths) << testing::PrintToString(c.operands);
  }
  fs::current_path(saved);
  fs::remove_all(dir);
}

TEST(FileListPermissions, SearchWithoutReadListsNothingButLiteralsWork) {
  if (geteuid() == 0) GTEST_SKIP() << "root bypasses directory permissions";
  const fs::path dir = MakeTempDir();
  fs::create_directory(dir / "search_only");
  fs::create_directory(dir / "closed");
  Touch(dir / "search_only/f");
  Touch(dir / "closed/f");
  chmod((dir / "search_only").c_str(), S_IXUSR);
  chmod((dir / "closed").c_str(), 0);
  const std::string d = dir.string();
  EXPECT_EQ(GetFileList({d + "/search_only/f"}), Paths({d + "/search_only/f"}));
  EXPECT_EQ(GetFileList({d + "/search_only/*", d + "/search_only/f*", d + "/*/f"}), Paths());
  EXPECT_EQ(GetFileList({d + "/closed/f", d + "/closed/*"}), Paths());
  chmod((dir / "search_only").c_str(), S_IRWXU);
  chmod((dir / "closed").c_str(), S_IRWXU);
  fs::remove_all(dir);
}

}  // namespace
}  // namespace multisum
