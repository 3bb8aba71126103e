// SPDX-License-Identifier: Apache-2.0
#include "pathutil/clean.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace multisum {
namespace {

// No check is given here, so a ".." cancels any named element before it. In "a/b/../../.." the
// first two use up "b" and "a", and the third stays because the path is relative; in
// "/a/b/../../../c" it is dropped at the root.
TEST(LexicalClean, Table) {
  const std::pair<const char*, const char*> cases[] = {
      {"", "."},
      {".", "."},
      {"/", "/"},
      {"//", "/"},
      {"a", "a"},
      {"a/", "a"},
      {"a//b", "a/b"},
      {"./a", "a"},
      {"a/./b/.", "a/b"},
      {"a/../b", "b"},
      {"a/..", "."},
      {"a/b/../../..", ".."},
      {"../a", "../a"},
      {"../../a/..", "../.."},
      {"/..", "/"},
      {"/../../a", "/a"},
      {"/a/b/../../../c", "/c"},
      {"/w/bin//.", "/w/bin"},
      {"bin/", "bin"},
      {"/a/./", "/a"},
      {"x/../../y", "../y"},
      {"...", "..."},
      {"a/.../..", "a"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(LexicalClean(in), want) << "input: '" << in << "'";
  }
}

TEST(LexicalClean, DotDotCancelsOnlyWhatTheCheckAllows) {
  // Elements named "link" may not be cancelled; the check sees the cleaned
  // path through the element that would go.
  std::vector<std::string> asked;
  const DropCheck no_links = [&asked](const std::string& path) {
    asked.push_back(path);
    return !path.ends_with("link");
  };
  // In "./link//../x/../y/" the ".." after "link" is refused and stays, while "x" still goes. In
  // "/link/../.." the second ".." stays although the path is rooted, since elements are kept
  // before it.
  const std::pair<const char*, const char*> cases[] = {
      {"a/b/../c", "a/c"},
      {"link/..", "link/.."},
      {"link/../..", "link/../.."},
      {"./link//../x/../y/", "link/../y"},
      {"a/../link/../b", "link/../b"},
      {"/link/../..", "/link/../.."},
      {"/..", "/"},
      {"../a", "../a"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(LexicalClean(in, no_links), want) << "input: '" << in << "'";
  }
  // The table's calls were recorded as well; without this the list below would start with them.
  asked.clear();
  (void)LexicalClean("/d/link/../x/..", no_links);
  // The refused ".." is still in the path when "x" is asked about.
  EXPECT_EQ(asked, (std::vector<std::string>{"/d/link", "/d/link/../x"}));
}

TEST(ByteLess, OrdersUnsignedBytesWithPrefixFirst) {
  // As signed chars the bytes of "\xc3\xa9" would be negative and sort first; the expected list
  // has them last.
  std::vector<std::string> v = {"\xc3\xa9", "b", "_", "B", "1", "/", ".", "-", "ab", "a"};
  std::sort(v.begin(), v.end(),
            [](const std::string& x, const std::string& y) { return ByteLess(x, y); });
  const std::vector<std::string> want = {"-", ".", "/", "1", "B", "_", "a", "ab", "b", "\xc3\xa9"};
  EXPECT_EQ(v, want);
}

}  // namespace
}  // namespace multisum
