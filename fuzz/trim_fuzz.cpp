// SPDX-License-Identifier: Apache-2.0
// Fuzzes text mode's streaming trim: random bytes fed in blocks split at
// random points must digest exactly like the one-shot digest of the buffer
// trimmed by a plain reference (decode everything, drop white space at both
// ends).
//
// Input: a header, then the text.
//   byte 0  the command name, an index into HashNames (modulo 9)
//   byte 1  a long white-space run to insert when 240 or more: the
//           character (kWhite[byte % size]) and its length (60 to 75 KiB),
//           around what the digest holds back in memory (64 KiB). Below 240 no
//           run, so that most inputs stay quick.
//   byte 2  where to insert the run, as a fraction of the text (byte / 255)
//   byte 3  how many block sizes follow (at most 16)
//   then    the block sizes, fed round and round (0 feeds an empty block);
//           with a long run each size counts 257 times over, which still
//           lands splits anywhere, inside characters too, but keeps the
//           number of blocks small
//   rest    the text
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "digest/hash.h"
#include "frontend/trimmed_digest.h"
#include "fuzz/reference_utf8.h"

namespace {

using multisum::fuzz::ReferenceDecode;

// The Unicode White_Space characters, in UTF-8, for the long runs.
const std::string_view kWhite[] = {
    "\t",           "\n",           "\v",           "\f",           "\r",           " ",
    "\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
    "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88",
    "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
    "\xE3\x80\x80"};

// Decodes the character at s[i]: its length, and whether it is white space.
// A byte that starts no valid sequence is one character, not white space.
size_t DecodeAt(std::string_view s, size_t i, bool* white) {
  *white = false;
  char32_t v;
  const size_t n = ReferenceDecode(s, i, &v);
  if (n == 0) return 1;
  *white = (v >= 0x09 && v <= 0x0D) || v == 0x20 || v == 0x85 || v == 0xA0 || v == 0x1680 ||
           (v >= 0x2000 && v <= 0x200A) || v == 0x2028 || v == 0x2029 || v == 0x202F ||
           v == 0x205F || v == 0x3000;
  return n;
}

// Decodes the whole buffer from the front and keeps the span from the first
// character that is not white space to the end of the last one.
std::string_view ReferenceTrim(std::string_view s) {
  size_t begin = s.size(), end = 0;
  for (size_t i = 0; i < s.size();) {
    bool white;
    const size_t n = DecodeAt(s, i, &white);
    if (!white) {
      begin = std::min(begin, i);
      end = i + n;
    }
    i += n;
  }
  return begin < end ? s.substr(begin, end - begin) : std::string_view();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const std::string_view name = multisum::HashNames[data[0] % multisum::HashNames.size()];
  const uint8_t run = data[1];
  const uint8_t at = data[2];
  const size_t block_count = data[3] % 17;
  if (size < 4 + block_count) return 0;
  std::vector<size_t> blocks(data + 4, data + 4 + block_count);
  std::string text(reinterpret_cast<const char*>(data) + 4 + block_count, size - 4 - block_count);
  if (run >= 240) {
    const std::string_view white = kWhite[run % std::size(kWhite)];
    std::string long_run;
    for (size_t bytes = 0; bytes < 60 * 1024 + (run - 240) * 1024; bytes += white.size())
      long_run += white;
    text.insert(text.size() * at / 255, long_run);
    for (size_t& block : blocks) block *= 257;
  }

  multisum::TrimmedDigest digest(name);
  const std::string_view rest(text);
  size_t pos = 0;
  while (pos < rest.size()) {
    const size_t cycle_start = pos;
    for (size_t block : blocks) {
      const size_t n = std::min(block, rest.size() - pos);
      digest.Feed(rest.substr(pos, n));
      pos += n;
    }
    if (pos == cycle_start) {  // no sizes, or only zeros
      digest.Feed(rest.substr(pos));
      break;
    }
  }
  if (digest.FinishHex() != multisum::StrHash(name, ReferenceTrim(text))) abort();
  return 0;
}
