// SPDX-License-Identifier: Apache-2.0
// What each binding of a digest library (hash_*.cpp) takes from hash.cpp.
#pragma once

#include <string_view>

namespace multisum {

// Ends the run with "multisum: WHAT" on standard error and status 1: the
// digest library failed otherwise than by a shortage of memory.
[[noreturn]] void LibraryFailure(const char* what);

// The position of command name `name` in HashNames; a name outside it is a
// LibraryFailure.
int AlgorithmIndex(std::string_view name);

}  // namespace multisum
