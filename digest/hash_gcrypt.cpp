// SPDX-License-Identifier: Apache-2.0
// StreamingDigest on libgcrypt, for the build linked shared: a process
// loads it in about a third of libcrypto's time, which keeps the start-up
// of a distribution's package beside coreutils'.
#include <array>
#include <cstddef>
#include <new>
#include <string>
#include <string_view>

#include <gcrypt.h>
#include <gpg-error.h>

#include "digest/hash.h"
#include "digest/hash_library.h"

namespace multisum {
namespace {

// libgcrypt's numbers for the algorithms, in HashNames order.
constexpr std::array<int, HashNames.size()> kAlgorithms = {
    GCRY_MD_MD5,      GCRY_MD_SHA1,     GCRY_MD_SHA256,   GCRY_MD_SHA384,   GCRY_MD_SHA512,
    GCRY_MD_SHA3_224, GCRY_MD_SHA3_256, GCRY_MD_SHA3_384, GCRY_MD_SHA3_512,
};

// An error of libgcrypt's: a shortage of memory is reported as such, like
// any allocation; anything else (an algorithm refused, as MD5 is in FIPS
// mode) ends the run.
void Check(gcry_error_t error, const char* what) {
  if (error == 0) return;
  if (gcry_err_code(error) == GPG_ERR_ENOMEM) throw std::bad_alloc();
  LibraryFailure(what);
}

// libgcrypt must be told once that the program is done setting it up; it
// needs no secure memory for digests, which hold no secrets here.
void Initialise() {
  static const bool initialised = [] {
    if (gcry_check_version(GCRYPT_VERSION) == nullptr) return false;  // older than the headers
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  if (!initialised) LibraryFailure("libgcrypt is older than the one the program was built with");
}

gcry_md_hd_t Handle(void* handle) { return static_cast<gcry_md_hd_t>(handle); }

gcry_md_hd_t OpenHandle(int index) {
  Initialise();
  gcry_md_hd_t handle = nullptr;
  Check(gcry_md_open(&handle, kAlgorithms[index], 0), "digest algorithm unavailable");
  return handle;
}

}  // namespace

StreamingDigest::StreamingDigest(std::string_view name)
    : index_(AlgorithmIndex(name)), handle_(OpenHandle(index_)) {}

StreamingDigest::~StreamingDigest() { gcry_md_close(Handle(handle_)); }

void StreamingDigest::Reset() { gcry_md_reset(Handle(handle_)); }

void StreamingDigest::Update(const void* data, size_t size) {
  gcry_md_write(Handle(handle_), data, size);
}

void StreamingDigest::CopyFrom(const StreamingDigest& other) {
  gcry_md_hd_t copy = nullptr;
  Check(gcry_md_copy(&copy, Handle(other.handle_)), "digest copy failed");
  gcry_md_close(Handle(handle_));
  handle_ = copy;
}

std::string StreamingDigest::FinishHex() {
  const unsigned char* digest = gcry_md_read(Handle(handle_), 0);
  if (digest == nullptr) LibraryFailure("digest final failed");
  return HexText(digest, gcry_md_get_algo_dlen(kAlgorithms[index_]));
}

}  // namespace multisum
