// SPDX-License-Identifier: Apache-2.0
// The path of the running program's own file, as the kernel reports it.
#pragma once

#include <optional>
#include <string>

namespace multisum {

// Returns the executable path of the current process, or nothing when the
// system cannot tell; then `*error`, when given, holds the errno of the
// failure. argv[0] is never consulted: it is whatever the parent chose to
// pass, while the kernel's answer names the file actually run (for a hard
// link, the link's own name).
std::optional<std::string> ExecutablePath(int* error = nullptr);

}  // namespace multisum
