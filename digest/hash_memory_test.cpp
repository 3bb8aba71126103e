// SPDX-License-Identifier: Apache-2.0
// libcrypto short of memory: the digest code must say so as a shortage
// (std::bad_alloc, which the callers turn into "out of memory"), never as a
// failure of libcrypto itself. A binary of its own, since libcrypto takes
// other allocation functions only before its first allocation.
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include "digest/hash.h"

namespace multisum {
namespace {

bool FailAllocations = false;

void* Allocate(size_t size, const char* /*file*/, int /*line*/) {
  return FailAllocations ? nullptr : std::malloc(size);
}
void* Reallocate(void* block, size_t size, const char* /*file*/, int /*line*/) {
  return FailAllocations ? nullptr : std::realloc(block, size);
}
void Free(void* block, const char* /*file*/, int /*line*/) { std::free(block); }

const bool kInstalled = CRYPTO_set_mem_functions(Allocate, Reallocate, Free) == 1;

// Runs the step with every libcrypto allocation failing.
template <typename Step>
void WithoutMemory(Step step) {
  FailAllocations = true;
  try {
    step();
  } catch (...) {
    FailAllocations = false;
    throw;
  }
  FailAllocations = false;
}

TEST(DigestShortOfMemory, IsReportedAsAShortage) {
  ASSERT_TRUE(kInstalled);
  const std::string expected = StrHash("sha256sum", "abc");  // fetches while memory lasts
  StreamingDigest digest("sha256sum");
  StreamingDigest copy("sha256sum");
  EXPECT_THROW(WithoutMemory([] { (void)StrHash("sha256sum", "abc"); }), std::bad_alloc);
  EXPECT_THROW(WithoutMemory([&] { copy.CopyFrom(digest); }), std::bad_alloc);
  EXPECT_THROW(WithoutMemory([&] { digest.Reset(); }), std::bad_alloc);
  // With memory back, the same objects work again.
  digest.Reset();
  digest.Update("abc", 3);
  EXPECT_EQ(digest.FinishHex(), expected);
}

}  // namespace
}  // namespace multisum
