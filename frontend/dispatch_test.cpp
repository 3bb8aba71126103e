// SPDX-License-Identifier: Apache-2.0
#include <utility>

#include "frontend/dispatch.h"

#include <gtest/gtest.h>

namespace multisum {
namespace {

TEST(InvocationNameOf, BaseNameLessExtension) {
  // Trailing slashes and the directory go before the last dot is sought, so "/a.d/md5sum" keeps
  // "md5sum", while in "/a/.md5sum" the dot at index 0 leaves nothing.
  const std::pair<const char*, const char*> cases[] = {
      {"/usr/bin/sha256sum", "sha256sum"},
      {"/x/sha1sum.exe", "sha1sum"},
      {"md5sum.old", "md5sum"},
      {"/a/sha3sum256.tar.gz", "sha3sum256.tar"},
      {"/a/md5sum.", "md5sum"},
      {"/a/.md5sum", ""},
      {"/a/.", ""},
      {"", ""},
      {"/", "/"},
      {"///", "/"},
      {"/a/b/", "b"},
      {"/a.d/md5sum", "md5sum"},
      {"sha1sum-old", "sha1sum-old"},
  };
  // InvocationNameOf returns a std::string, so this compares text with `want`, not pointers.
  for (const auto& [path, want] : cases) EXPECT_EQ(InvocationNameOf(path), want) << path;
}

}  // namespace
}  // namespace multisum
