// SPDX-License-Identifier: Apache-2.0
#include "pathutil/output.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <poll.h>
#include <unistd.h>

namespace multisum {

bool WaitUntilReady(int fd, short events) {
  pollfd ready = {fd, events, 0};
  for (;;) {
    const int n = poll(&ready, 1, -1);
    if (n > 0) return true;  // ready, or an error the next call reports
    if (n < 0 && errno != EINTR) return false;
  }
}

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = write(fd, data.data(), data.size());
    if (n < 0) {
      const int err = errno;
      if (err == EINTR) continue;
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
  if (err != 0) ExitWithWriteError(err);
}

void ReportWriteError(int err) {
  std::string message = "write error: ";
  message += std::strerror(err);
  message += '\n';
  WriteError(message);
}

void ExitWithWriteError(int err) {
  ReportWriteError(err);
  std::exit(1);
}

bool IsResourceLimit(int err) {
  return err == EMFILE || err == ENFILE || err == ENOMEM || err == ENOBUFS;
}

void ExitWithResourceError(int err) {
  // Built on the stack: the heap may be what ran out.
  char message[256];
  const int n =
      std::snprintf(message, sizeof message, "out of resources: %s\n", std::strerror(err));
  if (n > 0)
    WriteError(std::string_view(message, std::min(static_cast<size_t>(n), sizeof message - 1)));
  std::exit(1);
}

void WriteError(std::string_view text) { (void)WriteAll(STDERR_FILENO, text); }

}  // namespace multisum
