// SPDX-License-Identifier: Apache-2.0
// StreamingDigest on libcrypto (OpenSSL 3), for the static builds: its
// assembly MD5 keeps md5sum as fast as coreutils'.
#include <array>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "digest/hash.h"
#include "digest/hash_library.h"

namespace multisum {
namespace {

// OpenSSL's names for the algorithms, in HashNames order.
constexpr std::array<const char*, HashNames.size()> kAlgorithms = {
    "MD5", "SHA1", "SHA256", "SHA384", "SHA512", "SHA3-224", "SHA3-256", "SHA3-384", "SHA3-512",
};

// With an algorithm already fetched, the start of a digest and the copy of
// one fail only when an allocation fails: a shortage of memory, which the
// callers report as such.
[[noreturn]] void OutOfMemory() { throw std::bad_alloc(); }

// Fetches the algorithm once per process. The program reads no
// configuration file, so OpenSSL is started without its own, and without
// the name tables and exit hooks a single fetch does not need.
const EVP_MD* FetchDigest(int index) {
  static std::array<EVP_MD*, HashNames.size()> fetched{};
  // libcrypto 3.0 fetches from its default context even when setting that
  // up ran short of memory, and then crashes on the missing lock: asked for
  // once up front, the context reports the failure instead.
  static const bool initialised =
      OPENSSL_init_crypto(OPENSSL_INIT_NO_LOAD_CONFIG | OPENSSL_INIT_NO_ADD_ALL_CIPHERS |
                              OPENSSL_INIT_NO_ADD_ALL_DIGESTS | OPENSSL_INIT_NO_ATEXIT,
                          nullptr) == 1 &&
      OSSL_LIB_CTX_get0_global_default() != nullptr;
  if (!initialised) LibraryFailure("cannot initialise libcrypto");
  EVP_MD*& md = fetched[index];
  if (md == nullptr) md = EVP_MD_fetch(nullptr, kAlgorithms[index], nullptr);
  if (md == nullptr) LibraryFailure("digest algorithm unavailable");
  return md;
}

EVP_MD_CTX* Context(void* handle) { return static_cast<EVP_MD_CTX*>(handle); }

// The algorithm is fetched by the Reset that follows.
EVP_MD_CTX* NewContext() {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (ctx == nullptr) OutOfMemory();  // like any allocation: the caller says what could not be done
  return ctx;
}

}  // namespace

StreamingDigest::StreamingDigest(std::string_view name)
    : index_(AlgorithmIndex(name)), handle_(NewContext()) {
  try {
    Reset();
  } catch (...) {
    EVP_MD_CTX_free(Context(handle_));  // no destructor runs for a constructor that throws
    throw;
  }
}

StreamingDigest::~StreamingDigest() { EVP_MD_CTX_free(Context(handle_)); }

void StreamingDigest::Reset() {
  if (EVP_DigestInit_ex2(Context(handle_), FetchDigest(index_), nullptr) != 1) OutOfMemory();
}

void StreamingDigest::Update(const void* data, size_t size) {
  if (size != 0 && EVP_DigestUpdate(Context(handle_), data, size) != 1) {
    LibraryFailure("digest update failed");
  }
}

void StreamingDigest::CopyFrom(const StreamingDigest& other) {
  if (EVP_MD_CTX_copy_ex(Context(handle_), Context(other.handle_)) != 1) OutOfMemory();
}

std::string StreamingDigest::FinishHex() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(Context(handle_), digest, &size) != 1)
    LibraryFailure("digest final failed");
  return HexText(digest, size);
}

}  // namespace multisum
