// SPDX-License-Identifier: Apache-2.0
// Command-name resolution and the choice between file mode and text mode.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace multisum {

// The base name of `path` less its extension: "/x/sha1sum.exe" gives
// "sha1sum"; ".md5sum", "." and "" give "".
std::string InvocationNameOf(std::string_view path);

// The invocation name of the running program, from the executable path the
// system reports (never argv[0]); nothing when the system cannot tell, with
// the errno of its failure in `*error`.
std::optional<std::string> GetFileName(int* error);

// Settles the command name from the invocation name or else the first
// operand, then digests the operand files, or standard input if none remain.
// Without a command name it does nothing at all. When the program's own path
// cannot be had, the base name of `argv0` (less its extension) stands in for
// the invocation name; if neither that nor the first operand names a
// command, a RunStop ends the run with a message and status 1; so does
// the lack of memory or descriptors to read the program's own path.
void RunDispatch(std::string_view argv0);

}  // namespace multisum
