// SPDX-License-Identifier: Apache-2.0
// The command table and the digests behind it.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace multisum {

// The nine command names, in the order that installation walks them.
inline constexpr std::array<std::string_view, 9> HashNames = {
    "md5sum",     "sha1sum",    "sha256sum",  "sha384sum",  "sha512sum",
    "sha3sum224", "sha3sum256", "sha3sum384", "sha3sum512",
};

// The position of `name` in HashNames, compared byte for byte, or -1.
int FindHashName(std::string_view name);

// The digest of `data` under the algorithm of command name `name`, as
// lower-case hex text.
std::string StrHash(std::string_view name, std::string_view data);

// Lower-case hex text of a digest.
std::string HexText(const unsigned char* digest, size_t size);

// A digest fed block by block. It equals StrHash of the concatenated blocks
// whatever the split. Where the digest library runs short of memory (in
// StrHash, the constructor, Reset and CopyFrom) they throw std::bad_alloc.
// The library is libcrypto or libgcrypt, chosen when the program is built
// (see digest/CMakeLists.txt); each has its own hash_*.cpp.
class StreamingDigest {
 public:
  explicit StreamingDigest(std::string_view name);
  ~StreamingDigest();
  StreamingDigest(const StreamingDigest&) = delete;
  StreamingDigest& operator=(const StreamingDigest&) = delete;

  // Starts over with the empty message, keeping the algorithm.
  void Reset();
  void Update(const void* data, size_t size);
  void Update(std::string_view data) { Update(data.data(), data.size()); }
  // Makes this digest's state a copy of `other`'s (same algorithm).
  void CopyFrom(const StreamingDigest& other);
  // Finishes and returns the hex text; Reset() before feeding again.
  std::string FinishHex();

 private:
  int index_;     // in HashNames
  void* handle_;  // the digest library's state
};

}  // namespace multisum
