// SPDX-License-Identifier: Apache-2.0
#include "digest/hash.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include <openssl/crypto.h>

#include "pathutil/run_stop.h"

namespace multisum {
namespace {

// OpenSSL's names for the algorithms, in HashNames order.
constexpr std::array<const char*, HashNames.size()> kAlgorithms = {
    "MD5", "SHA1", "SHA256", "SHA384", "SHA512", "SHA3-224", "SHA3-256", "SHA3-384", "SHA3-512",
};

[[noreturn]] void Fatal(const char* what) {
  // Only reachable if libcrypto itself fails (no default provider, no
  // memory); printing a digest anyway would be printing a wrong one. The
  // line is built on the stack, since the heap may be what ran out.
  char message[128];
  const int n = std::snprintf(message, sizeof message, "multisum: %s\n", what);
  const size_t size = n > 0 ? std::min(static_cast<size_t>(n), sizeof message - 1) : 0;
  throw RunStop(std::string_view(message, size), 1);
}

// With an algorithm already fetched, libcrypto's one-shot digest, the start
// of a digest and the copy of one fail only when an allocation fails: a
// shortage of memory, which the callers report as such.
[[noreturn]] void OutOfMemory() { throw std::bad_alloc(); }

// Fetches the algorithm of a command name once per process. The program
// reads no configuration file, so OpenSSL is started without its own, and
// without the name tables and exit hooks a single fetch does not need.
const EVP_MD* FetchDigest(std::string_view name) {
  static std::array<EVP_MD*, HashNames.size()> fetched{};
  // libcrypto 3.0 fetches from its default context even when setting that
  // up ran short of memory, and then crashes on the missing lock: asked for
  // once up front, the context reports the failure instead.
  static const bool initialised =
      OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ADD_ALL_CIPHERS |
                              OPENSSL_INIT_NO_ADD_ALL_DIGESTS | OPENSSL_INIT_NO_ATEXIT,
                          nullptr) == 1 &&
      OSSL_LIB_CTX_get0_global_default() != nullptr;
  if (!initialised) Fatal("cannot initialise libcrypto");
  int index = FindHashName(name);
  if (index < 0) Fatal("unknown command name");
  EVP_MD*& md = fetched[index];
  if (md == nullptr) md = EVP_MD_fetch(nullptr, kAlgorithms[index], nullptr);
  if (md == nullptr) Fatal("digest algorithm unavailable");
  return md;
}

}  // namespace

int FindHashName(std::string_view name) {
  for (size_t i = 0; i < HashNames.size(); ++i) {
    if (HashNames[i] == name) return static_cast<int>(i);
  }
  return -1;
}

std::string HexText(const unsigned char* digest, size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(size * 2, '\0');
  for (size_t i = 0; i < size; ++i) {
    hex[2 * i] = kDigits[digest[i] >> 4];
    hex[2 * i + 1] = kDigits[digest[i] & 0x0f];
  }
  return hex;
}

std::string StrHash(std::string_view name, std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const EVP_MD* md = FetchDigest(name);
  if (EVP_Digest(data.data(), data.size(), digest, &size, md, nullptr) != 1) OutOfMemory();
  return HexText(digest, size);
}

StreamingDigest::StreamingDigest(std::string_view name)
    : md_(FetchDigest(name)), ctx_(EVP_MD_CTX_new()) {
  // Like any allocation: the caller says what could not be done.
  if (ctx_ == nullptr) throw std::bad_alloc();
  try {
    Reset();
  } catch (...) {
    EVP_MD_CTX_free(ctx_);  // no destructor runs for a constructor that throws
    throw;
  }
}

StreamingDigest::~StreamingDigest() { EVP_MD_CTX_free(ctx_); }

void StreamingDigest::Reset() {
  if (EVP_DigestInit_ex2(ctx_, md_, nullptr) != 1) OutOfMemory();
}

void StreamingDigest::Update(const void* data, size_t size) {
  if (size != 0 && EVP_DigestUpdate(ctx_, data, size) != 1) Fatal("digest update failed");
}

void StreamingDigest::CopyFrom(const StreamingDigest& other) {
  if (EVP_MD_CTX_copy_ex(ctx_, other.ctx_) != 1) OutOfMemory();
}

std::string StreamingDigest::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(ctx_, digest, &size) != 1) Fatal("digest final failed");
  return HexText(digest, size);
}

}  // namespace multisum
