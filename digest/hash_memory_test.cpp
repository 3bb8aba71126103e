// SPDX-License-Identifier: Apache-2.0
// libcrypto short of memory: the digest code must say so as a shortage
// (std::bad_alloc, which the callers turn into "out of memory"), never as a
// failure of libcrypto itself. A binary of its own, since libcrypto takes
// other allocation functions only before its first allocation.
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>

#include <gtest/gtest.h>
#include <openssl/crypto.h>

#include "digest/hash.h"

namespace multisum {
namespace {

// How many more allocations libcrypto gets; negative: no limit.
long Budget = -1;

bool Granted() {
  if (Budget == 0) return false;
  if (Budget > 0) --Budget;
  return true;
}
void* Allocate(size_t size, const char* /*file*/, int /*line*/) {
  return Granted() ? std::malloc(size) : nullptr;
}
void* Reallocate(void* block, size_t size, const char* /*file*/, int /*line*/) {
  return Granted() ? std::realloc(block, size) : nullptr;
}
void Free(void* block, const char* /*file*/, int /*line*/) { std::free(block); }

const bool kInstalled = CRYPTO_set_mem_functions(Allocate, Reallocate, Free) == 1;

// Runs the step with a budget of 0, 1, 2, ... allocations until it goes
// through: up to then, each try must fail as a shortage. Which calls
// allocate depends on libcrypto's version, so any of them may.
template <typename Step>
void EveryShortageIsBadAlloc(const char* what, Step step) {
  for (long budget = 0; budget < 64; ++budget) {
    Budget = budget;
    try {
      step();
      Budget = -1;
      return;
    } catch (const std::bad_alloc&) {
      Budget = -1;
    } catch (...) {
      Budget = -1;
      ADD_FAILURE() << what << " with " << budget << " allocations: not a shortage";
      return;
    }
  }
  ADD_FAILURE() << what << " failed with 64 allocations";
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
