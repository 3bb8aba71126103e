// SPDX-License-Identifier: Apache-2.0
#include "pathutil/clean.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace multisum {
namespace {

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

TEST(ByteLess, OrdersUnsignedBytesWithPrefixFirst) {
  std::vector<std::string> v = {"\xc3\xa9", "b", "_", "B", "1", "/", ".", "-", "ab", "a"};
  std::sort(v.begin(), v.end(),
            [](const std::string& x, const std::string& y) { return ByteLess(x, y); });
  const std::vector<std::string> want = {"-", ".", "/", "1", "B", "_", "a", "ab", "b", "\xc3\xa9"};
  EXPECT_EQ(v, want);
}

}  // namespace
}  // namespace multisum
