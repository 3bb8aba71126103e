// SPDX-License-Identifier: Apache-2.0
// The digest library short of memory: the digest code must say so as a
// shortage (std::bad_alloc, which the callers turn into "out of memory"),
// never as a failure of the library itself. A binary of its own, since
// libcrypto and libgcrypt take other allocation functions only before
// their first allocation.
#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>

#include <gtest/gtest.h>
#if defined(MULTISUM_DIGEST_GCRYPT)
#include <gcrypt.h>
#else
#include <openssl/crypto.h>
#endif

#include "digest/hash.h"

namespace multisum {
namespace {

// The allocation to fail, counted from 0 since the count was last reset;
// negative: none. One at a time, so that the library's own error
// reporting, which may allocate too, still has memory.
long FailAt = -1;
long Count = 0;

// A refusal sets errno as malloc's does: libgcrypt reads its cause there.
bool Granted() {
  if (Count++ != FailAt) return true;
  errno = ENOMEM;
  return false;
}
void* Allocate(size_t size, const char* /*file*/, int /*line*/) {
  return Granted() ? std::malloc(size) : nullptr;
}
void* Reallocate(void* block, size_t size, const char* /*file*/, int /*line*/) {
  return Granted() ? std::realloc(block, size) : nullptr;
}
void Free(void* block, const char* /*file*/, int /*line*/) { std::free(block); }

#if defined(MULTISUM_DIGEST_GCRYPT)
void* AllocateFor(size_t size) { return Allocate(size, nullptr, 0); }
int NeverSecure(const void* /*block*/) { return 0; }
void* ReallocateFor(void* block, size_t size) { return Reallocate(block, size, nullptr, 0); }
void FreeFor(void* block) { Free(block, nullptr, 0); }
const bool kInstalled = [] {
  gcry_set_allocation_handler(AllocateFor, AllocateFor, NeverSecure, ReallocateFor, FreeFor);
  return true;
}();
#else
const bool kInstalled = CRYPTO_set_mem_functions(Allocate, Reallocate, Free) == 1;
#endif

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
// go through or fail as a shortage. Which calls allocate depends on the
// library and its version, so any of them may.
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
