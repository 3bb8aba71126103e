// SPDX-License-Identifier: Apache-2.0
#include "pathutil/output.h"

#include "pathutil/retry.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <poll.h>
#include <unistd.h>

namespace multisum {

bool WaitUntilReady(int fd, short events) {
  pollfd ready = {fd, events, 0};
  // Ready, or an error that the next call reports: without a time limit
  // poll returns nothing else.
  return RetryInterrupted([&] { return poll(&ready, 1, -1); }) >= 0;
}

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = RetryInterrupted([&] { return write(fd, data.data(), data.size()); });
    if (n < 0) {
      const int err = errno;
      // The parent left the descriptor non-blocking and the reader is
      // behind: nothing is lost yet, so wait for room rather than fail.
      if ((err == EAGAIN || err == EWOULDBLOCK) && WaitUntilReady(fd, POLLOUT)) continue;
      return err;
    }
    if (n == 0) return EIO;  // No progress and no errno: treat as an I/O fault.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

bool StandardOutputClosed = false;

int WriteOutput(std::string_view data) {
  return StandardOutputClosed ? EBADF : WriteAll(STDOUT_FILENO, data);
}

void WriteLine(std::string_view line) {
  const int err = WriteOutput(line);
  if (err != 0) throw WriteFailure(err);
}

namespace {

// The end of the run with "<what>: <reason>" for errno `err`, status 1. The
// text is built on the stack: the heap may be what ran out.
RunStop FailureWithReason(const char* what, int err) {
  char message[256];
  const int n = std::snprintf(message, sizeof message, "%s: %s\n", what, std::strerror(err));
  const size_t size = n > 0 ? std::min(static_cast<size_t>(n), sizeof message - 1) : 0;
  return {std::string_view(message, size), 1};
}

}  // namespace

RunStop WriteFailure(int err) { return FailureWithReason("write error", err); }

void ReportWriteError(int err) { WriteError(WriteFailure(err).text()); }

bool IsResourceLimit(int err) {
  return err == EMFILE || err == ENFILE || err == ENOMEM || err == ENOBUFS;
}

RunStop ResourceFailure(int err) { return FailureWithReason("out of resources", err); }

void WriteError(std::string_view text) { (void)WriteAll(STDERR_FILENO, text); }

}  // namespace multisum
