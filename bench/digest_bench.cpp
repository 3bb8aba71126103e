// SPDX-License-Identifier: Apache-2.0
// The digest engine at 8 KiB updates next to the same work through raw EVP
// calls: the wrapper must cost nothing measurable.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "digest/hash.h"

namespace {

// Times nine digest algorithms twice, once through StreamingDigest and once through bare EVP
// calls, both fed the same zero-filled block. Setup and finishing lie outside the timed loops, so
// the rates compare the update calls alone. The benchmark argument is an index that picks the
// algorithm on both sides.
constexpr size_t kBlock = 8192;
// Must keep the order of HashNames: index 2 has to mean sha256sum there and SHA256 here, or the
// paired results would compare different algorithms.
constexpr std::array<const char*, 9> kOpenSslNames = {
    "MD5", "SHA1", "SHA256", "SHA384", "SHA512", "SHA3-224", "SHA3-256", "SHA3-384", "SHA3-512"};

void EngineUpdates(benchmark::State& state) {
  const std::string_view name = multisum::HashNames[state.range(0)];
  static unsigned char block[kBlock];
  multisum::StreamingDigest digest(name);
  for (auto _ : state) digest.Update(block, kBlock);
  benchmark::DoNotOptimize(digest.FinishHex());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
  state.SetLabel(std::string(name));
}

void RawEvpUpdates(benchmark::State& state) {
  EVP_MD* md = EVP_MD_fetch(nullptr, kOpenSslNames[state.range(0)], nullptr);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex2(ctx, md, nullptr);
  static unsigned char block[kBlock];
  for (auto _ : state) EVP_DigestUpdate(ctx, block, kBlock);
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size;
  EVP_DigestFinal_ex(ctx, out, &size);
  EVP_MD_CTX_free(ctx);
  EVP_MD_free(md);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBlock));
  state.SetLabel(kOpenSslNames[state.range(0)]);
}

// DenseRange includes both ends, so 0 to 8 covers the nine table entries.
BENCHMARK(EngineUpdates)->DenseRange(0, 8);
BENCHMARK(RawEvpUpdates)->DenseRange(0, 8);

}  // namespace

BENCHMARK_MAIN();
