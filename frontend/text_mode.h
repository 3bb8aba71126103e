// SPDX-License-Identifier: Apache-2.0
// Text mode: the digest of standard input with white space trimmed.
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

// Reads standard input to its end and prints its trimmed digest and a line
// feed. If reading fails, nothing is printed, since a digest of part of the
// input would be a wrong result presented as the right one: a RunStop ends
// the run with status 1 and "cannot read standard input: <reason>", or "out
// of resources: <reason>" when memory or descriptors ran short. Without the
// memory to do the work, it ends the run with "out of memory: cannot digest
// standard input" and status 1.
void DigestStandardInput(std::string_view name);

// Set at start-up when standard input was closed and the null device could
// not take its place (a chroot without /dev): standard input then counts as
// empty, as the null device would be, and descriptor 0, which a file may
// hold by the time it is read, is never read.
extern bool StandardInputClosed;

}  // namespace multisum
