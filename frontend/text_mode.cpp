// SPDX-License-Identifier: Apache-2.0
#include "frontend/text_mode.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "frontend/trimmed_digest.h"
#include "pathutil/output.h"
#include "pathutil/retry.h"
#include "pathutil/run_stop.h"

namespace multisum {
namespace {

// Standard input has no fixed read size; big reads keep system calls rare.
constexpr size_t kStdinReadSize = size_t{256} * 1024;

// The end of a run whose standard input cannot be read to its end. Text
// mode has one input, so printing nothing with status 0 would pass for
// success.
RunStop ReadFailure(int err) {
  if (IsResourceLimit(err)) return ResourceFailure(err);
  std::string message = "cannot read standard input: ";
  message += std::strerror(err);
  message += '\n';
  return {message, 1};
}

void ReadAndDigest(std::string_view name) {
  TrimmedDigest digest(name);
  std::unique_ptr<char[]> buffer(new char[kStdinReadSize]);
  while (!StandardInputClosed) {
    const ssize_t n =
        RetryInterrupted([&] { return read(STDIN_FILENO, buffer.get(), kStdinReadSize); });
    if (n > 0) {
      digest.Feed(std::string_view(buffer.get(), static_cast<size_t>(n)));
    } else if (n == 0) {
      break;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      // A non-blocking standard input that is empty for now: the rest of
      // the input is still to come, so wait for it.
      if (!WaitUntilReady(STDIN_FILENO, POLLIN)) throw ReadFailure(errno);
    } else {
      throw ReadFailure(errno);
    }
  }
  WriteLine(digest.FinishHex() + "\n");
}

}  // namespace

bool StandardInputClosed = false;

void DigestStandardInput(std::string_view name) {
  try {
    ReadAndDigest(name);
  } catch (const std::bad_alloc&) {
    // Unwinding has given back the buffers by now.
    throw RunStop("out of memory: cannot digest standard input\n", 1);
  }
}

}  // namespace multisum
