// SPDX-License-Identifier: Apache-2.0
// libcrypto short of memory: the digest code must say so as a shortage
// (std::bad_alloc, which the callers turn into "out of memory"), never as a
// failure of libcrypto itself. A binary of its own, since libcrypto takes
// other allocation functions only before its first allocation.
#include <cstdlib>
#include <new>
#include <string>
// For the string literals converted to std::string_view arguments: one
// version of include-what-you-use counts that as a use, another does not.
#include <string_view>  // IWYU pragma: keep

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include "digest/hash.h"

namespace multisum {
namespace {

// The allocation to fail, counted from 0 since the count was last reset;
// negative: none. One at a time, so that libcrypto's own error reporting,
// which allocates too, still has memory.
long FailAt = -1;
long Count = 0;

bool Granted() { return Count++ != FailAt; }
void* Allocate(size_t size, const char* /*file*/, int /*line*/) {
  return Granted() ? std::malloc(size) : nullptr;
}
void* Reallocate(void* block, size_t size, const char* /*file*/, int /*line*/) {
  return Granted() ? std::realloc(block, size) : nullptr;
}
void Free(void* block, const char* /*file*/, int /*line*/) { std::free(block); }

const bool kInstalled = CRYPTO_set_mem_functions(Allocate, Reallocate, Free) == 1;

// Whether the step failed otherwise than as a shortage of memory.
template <typename Step>
bool FailsOtherwise(Step step) {
  try {
    step();
  } catch (const std::bad_alloc&) {
    return false;
  } catch (...) {
    return true;
  }
  return false;
}

// Runs the step with its 1st, 2nd, 3rd, ... allocation failing, until the
// step goes through without reaching the failing one: each try must either
// go through or fail as a shortage. Which calls allocate depends on
// libcrypto's version, so any of them may.
template <typename Step>
void EveryShortageIsBadAlloc(const char* what, Step step) {
  for (long at = 0; at < 64; ++at) {
    FailAt = at;
    Count = 0;
    const bool other = FailsOtherwise(step);
    FailAt = -1;
    EXPECT_FALSE(other) << what << " with allocation " << at << " failing: not a shortage";
    if (Count <= at) return;
  }
  ADD_FAILURE() << what << " made more than 64 allocations";
}

TEST(DigestShortOfMemory, IsReportedAsAShortage) {
  ASSERT_TRUE(kInstalled);
  const std::string expected = StrHash("sha256sum", "abc");  // fetches while memory lasts
  EveryShortageIsBadAlloc("StrHash", [] { (void)StrHash("sha256sum", "abc"); });
  EveryShortageIsBadAlloc("the constructor", [] { StreamingDigest digest("sha256sum"); });
  StreamingDigest digest("sha256sum");
  StreamingDigest copy("sha256sum");
  EveryShortageIsBadAlloc("CopyFrom", [&] { copy.CopyFrom(digest); });
  EveryShortageIsBadAlloc("Reset", [&] { digest.Reset(); });
  digest.Update("abc", 3);
  EXPECT_EQ(digest.FinishHex(), expected);
}

}  // namespace
}  // namespace multisum
