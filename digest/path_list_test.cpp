// SPDX-License-Identifier: Apache-2.0
#include "digest/path_list.h"

#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace multisum {
namespace {

// Paths near and past the block size (64 KiB) get a block of their own, of
// exactly their length and NUL: a block one byte short overruns into the
// heap's bookkeeping for some lengths only, which the allocator (or
// AddressSanitizer) notices when the list is freed. A start directory that
// long is the first entry of a pattern's expansion.
TEST(PathList, EntriesAroundTheBlockSizeKeepTheirBytes) {
  std::vector<std::string> paths;
  for (size_t size = 65500; size < 65570; ++size) paths.emplace_back(size, 'a');
  for (size_t size = 70000; size < 70032; ++size) paths.emplace_back(size, 'b');
  for (const std::string& path : paths) {
    PathList list;
    list.Add(path);
    list.Add(path.substr(0, path.size() / 2), path.substr(path.size() / 2));
    list.Add("x", "y");
    EXPECT_TRUE(list == std::vector<std::string>({path, path, "xy"})) << path.size();
  }
}

TEST(PathList, ManySmallEntriesFillBlocksWithoutOverlap) {
  PathList list;
  std::vector<std::string> paths;
  for (int i = 0; i < 20000; ++i) {
    paths.push_back("dir/" + std::to_string(i));
    list.Add("dir/", std::to_string(i));
  }
  EXPECT_TRUE(list == paths);
  list.SortAndDropRepeats();
  EXPECT_EQ(list.size(), paths.size());
}

}  // namespace
}  // namespace multisum
