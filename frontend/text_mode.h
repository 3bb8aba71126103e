// SPDX-License-Identifier: Apache-2.0
// Text mode: the digest of standard input with white space trimmed, and
// the rules for standard input that cannot be read.
#pragma once

#include <string_view>

namespace multisum {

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
