// SPDX-License-Identifier: Apache-2.0
#include "frontend/trimmed_digest.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace multisum {
namespace {

// White space held in memory before the digest state is copied instead.
constexpr size_t kMaxPending = size_t{64} * 1024;

using Byte = unsigned char;

// Length of the white-space character at the start of [p, end), or 0. Sets
// `*unfinished` when [p, end) is a proper prefix of a white-space character,
// so that the next bytes decide. The multi-byte members of White_Space are
// U+0085, U+00A0, U+1680, U+2000-U+200A, U+2028, U+2029, U+202F, U+205F and
// U+3000; a lead byte always starts a character in a forward UTF-8 decode,
// so matching their encodings byte-wise decides exactly.
size_t WhiteSpaceAt(const Byte* p, const Byte* end, bool* unfinished) {
  *unfinished = false;
  const size_t n = static_cast<size_t>(end - p);
  const Byte b0 = p[0];
  if ((b0 >= 0x09 && b0 <= 0x0d) || b0 == 0x20) return 1;
  if (b0 == 0xc2) {
    if (n < 2) return *unfinished = true, 0;
    return (p[1] == 0x85 || p[1] == 0xa0) ? 2 : 0;
  }
  if (b0 < 0xe1 || b0 > 0xe3) return 0;
  if (n < 2) return *unfinished = true, 0;
  const Byte b1 = p[1];
  const bool lead_ok = (b0 == 0xe1 && b1 == 0x9a) || (b0 == 0xe2 && (b1 == 0x80 || b1 == 0x81)) ||
                       (b0 == 0xe3 && b1 == 0x80);
  if (!lead_ok) return 0;
  if (n < 3) return *unfinished = true, 0;
  const Byte b2 = p[2];
  bool white = false;
  if (b0 == 0xe1) white = b2 == 0x80;                // U+1680
  if (b0 == 0xe3) white = b2 == 0x80;                // U+3000
  if (b0 == 0xe2 && b1 == 0x81) white = b2 == 0x9f;  // U+205F
  if (b0 == 0xe2 && b1 == 0x80) {
    white = b2 <= 0x8a || b2 == 0xa8 || b2 == 0xa9 || b2 == 0xaf;  // U+2000-200A, 2028, 2029, 202F
    white = white && b2 >= 0x80;
  }
  return white ? 3 : 0;
}

// Length of the white-space character that ends exactly at `end`, or 0.
size_t WhiteSpaceEndingAt(const Byte* begin, const Byte* end) {
  bool unfinished;
  for (size_t len : {size_t{3}, size_t{2}, size_t{1}}) {
    if (static_cast<size_t>(end - begin) >= len &&
        WhiteSpaceAt(end - len, end, &unfinished) == len) {
      return len;
    }
  }
  return 0;
}

// How many bytes at the end of `text` could still become a white-space
// character once more bytes arrive.
size_t UnfinishedTail(std::string_view text) {
  const Byte* end = reinterpret_cast<const Byte*>(text.data() + text.size());
  for (size_t len : {size_t{2}, size_t{1}}) {
    bool unfinished;
    if (text.size() >= len) {
      WhiteSpaceAt(end - len, end, &unfinished);
      if (unfinished) return len;
    }
  }
  return 0;
}

}  // namespace

TrimmedDigest::TrimmedDigest(std::string_view name) : digest_(name), before_run_(name) {}

void TrimmedDigest::Feed(std::string_view block) {
  // Join an unfinished character from the previous block with the bytes that
  // may finish it, so that no white-space character straddles two calls.
  while (carry_size_ > 0 && !block.empty()) {
    char joined[4];
    const size_t take = std::min<size_t>(2, block.size());
    std::memcpy(joined, carry_, carry_size_);
    std::memcpy(joined + carry_size_, block.data(), take);
    const size_t joined_size = carry_size_ + take;
    carry_size_ = 0;
    block.remove_prefix(take);
    Process(std::string_view(joined, joined_size));
  }
  if (!block.empty()) Process(block);
}

void TrimmedDigest::Process(std::string_view text) {
  const size_t tail = UnfinishedTail(text);
  std::memcpy(carry_, text.data() + text.size() - tail, tail);
  carry_size_ = tail;
  text.remove_suffix(tail);

  if (!started_) {
    const Byte* p = reinterpret_cast<const Byte*>(text.data());
    const Byte* end = p + text.size();
    bool unfinished;
    size_t len;
    while (p < end && (len = WhiteSpaceAt(p, end, &unfinished)) > 0) p += len;
    text.remove_prefix(static_cast<size_t>(p - reinterpret_cast<const Byte*>(text.data())));
    if (text.empty()) return;
    started_ = true;
  }
  ProcessContent(text);
}

void TrimmedDigest::ProcessContent(std::string_view text) {
  // Only the white space at the very end of what has been seen may be
  // trimmed, so strip it from the back and feed everything before it.
  const Byte* begin = reinterpret_cast<const Byte*>(text.data());
  const Byte* end = begin + text.size();
  for (size_t len; end > begin && (len = WhiteSpaceEndingAt(begin, end)) > 0;) end -= len;
  const size_t content = static_cast<size_t>(end - begin);
  if (content == 0) {
    HoldWhiteSpace(text);
    return;
  }
  digest_.Update(pending_);
  pending_.clear();
  snapshot_ = false;
  digest_.Update(text.substr(0, content));
  pending_.assign(text.substr(content));
}

void TrimmedDigest::HoldWhiteSpace(std::string_view white) {
  pending_.append(white);
  if (pending_.size() <= kMaxPending) return;
  if (!snapshot_) {
    before_run_.CopyFrom(digest_);
    snapshot_ = true;
  }
  digest_.Update(pending_);
  pending_.clear();
}

std::string TrimmedDigest::FinishHex() {
  if (carry_size_ > 0) {
    // An unfinished character at the very end is an invalid byte sequence,
    // which is not white space: everything before it stays.
    digest_.Update(pending_);
    digest_.Update(carry_, carry_size_);
    return digest_.FinishHex();
  }
  return snapshot_ ? before_run_.FinishHex() : digest_.FinishHex();
}

}  // namespace multisum
