// SPDX-License-Identifier: Apache-2.0
// System calls that a signal may interrupt, made again until they are not.
#pragma once

#include <cerrno>

namespace multisum {
namespace retry_detail {

// A failed call returns a negative number or a null pointer.
constexpr bool Failed(long long result) { return result < 0; }
template <typename T>
constexpr bool Failed(T* result) {
  return result == nullptr;
}

}  // namespace retry_detail

// Makes `call` (a system call wrapped in a lambda) again for as long as it
// fails with EINTR, and returns the first result that is not such a failure;
// after a failure errno holds its cause.
template <typename Call>
auto RetryInterrupted(Call call) {
  for (;;) {
    const auto result = call();
    if (!retry_detail::Failed(result) || errno != EINTR) return result;
  }
}

}  // namespace multisum
