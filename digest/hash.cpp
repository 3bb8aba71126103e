// SPDX-License-Identifier: Apache-2.0
// What the command table and the digests share whatever the digest library.
#include "digest/hash.h"

#include <algorithm>
#include <cstdio>

#include "digest/hash_library.h"
#include "pathutil/run_stop.h"

namespace multisum {

void LibraryFailure(const char* what) {
  // Only reachable if the digest library itself fails (an algorithm it
  // refuses, no memory); printing a digest anyway would be printing a wrong
  // one. The line is built on the stack, since the heap may be what ran out.
  char message[128];
  const int n = std::snprintf(message, sizeof message, "multisum: %s\n", what);
  const size_t size = n > 0 ? std::min(static_cast<size_t>(n), sizeof message - 1) : 0;
  throw RunStop(std::string_view(message, size), 1);
}

int AlgorithmIndex(std::string_view name) {
  const int index = FindHashName(name);
  if (index < 0) LibraryFailure("unknown command name");
  return index;
}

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
  StreamingDigest digest(name);
  digest.Update(data);
  return digest.FinishHex();
}

}  // namespace multisum
