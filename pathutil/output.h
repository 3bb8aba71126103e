// SPDX-License-Identifier: Apache-2.0
// Writing result lines to standard output without losing any silently.
#pragma once

#include <string_view>

#include "pathutil/run_stop.h"

namespace multisum {

// Set at start-up when the caller started the program with standard output
// closed. The descriptor then holds the null device, so that no file opened
// later lands on it, but every result written there would be lost: each
// write to standard output fails instead, with EBADF, as it would have.
extern bool StandardOutputClosed;

// Hands `data` to standard output, as WriteAll does: 0 on success or the
// errno of the failure (EBADF when standard output was closed at start).
int WriteOutput(std::string_view data);

// Hands `line` to standard output in one write request, continuing a short
// write and retrying EINTR. Any other failure means results are being lost
// (a full disk, a closed pipe with SIGPIPE ignored), so the run stops: it
// throws WriteFailure.
void WriteLine(std::string_view line);

// The end of a run whose results could not be written: "write error:
// <reason>" for errno `err`, exit status 1.
RunStop WriteFailure(int err);

// Says "write error: <reason>" on standard error without ending the process,
// for a run that ends with another message as well.
void ReportWriteError(int err);

// Whether errno value `err`, from opening, listing or reading a file or a
// directory, is a limit of the process or the machine (descriptors, kernel
// memory) rather than anything about that file: skipping the file would
// then lose it silently.
bool IsResourceLimit(int err);

// The end of a run that a limit of that kind stops: "out of resources:
// <reason>" for errno `err`, exit status 1. Made without the heap.
RunStop ResourceFailure(int err);

// Writes `text` to standard error, ignoring every failure.
void WriteError(std::string_view text);

// Writes all of `data` to `fd`, continuing short writes, retrying EINTR and
// waiting for room where a non-blocking descriptor is full (EAGAIN).
// Returns 0 on success or the errno of the failure.
int WriteAll(int fd, std::string_view data);

// Waits until `fd` is ready for `events` (POLLIN or POLLOUT), for a
// descriptor that a parent left in non-blocking mode and that answered
// EAGAIN. False, with errno set, when even waiting fails.
bool WaitUntilReady(int fd, short events);

}  // namespace multisum
