// SPDX-License-Identifier: Apache-2.0
// The digest of a byte stream with its white space trimmed, in constant
// memory.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "digest/hash.h"

namespace multisum {

// Digests a byte stream as if Unicode White_Space had been trimmed from both
// of its ends (UTF-8; a byte outside any valid sequence is one character that
// is not white space), in constant memory whatever the stream's length.
//
// Leading white space is dropped before anything is fed. After that, a run of
// white space is held back until something else follows it; a run too long to
// hold is fed, with a copy of the digest state from before it kept, so that
// the end of input can finish the state without the trailing run.
class TrimmedDigest {
 public:
  explicit TrimmedDigest(std::string_view name);
  void Feed(std::string_view block);
  std::string FinishHex();

 private:
  void Process(std::string_view text);
  void ProcessContent(std::string_view text);
  void HoldWhiteSpace(std::string_view white);

  StreamingDigest digest_;
  StreamingDigest before_run_;  // Valid while snapshot_ is set.
  bool snapshot_ = false;
  bool started_ = false;  // Something other than white space was seen.
  std::string pending_;   // Trailing white space not fed yet.
  char carry_[2] = {};    // A possibly unfinished white-space character.
  size_t carry_size_ = 0;
};

}  // namespace multisum
